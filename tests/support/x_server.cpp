// Xvfb and Xephyr start-up and the xwd reader.
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace xtest {

// Starts X servers as child processes, points DISPLAY at them and reads the screen back through
// xwd. An Xvfb start forks the server and waits on a pipe for its ready line, and only then
// changes the environment. Xephyr runs inside the server that DISPLAY names at the time and counts
// as ready when its socket file appears; its destructor puts the outer name back. A capture reads
// whatever DISPLAY names when it is called, so the wanted server must be up first.
bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool XServer::Start(int width, int height, int first, int count, bool sharedMemory) {
    Stop();
    for (int attempt = 0; attempt < count; ++attempt) {
        // The numbers wrap round within the range: with first 900, count 50 and process id 1234
        // the tries run 934, 935 and on to 949, then 900.
        const int number = first + int((getpid() + attempt) % count);
        if (TryStart(number, width, height, sharedMemory)) {
            display_.assign(1, ':');  // appended: GCC 12 warns falsely (-Wrestrict) on ":" + string
            display_ += std::to_string(number);
            setenv("DISPLAY", display_.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            return true;
        }
    }
    return false;
}

void XServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);  // a paused server cannot end
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
}

bool XServer::Running() {
    // With WNOHANG the result is 0 while the child still runs. Forgetting the id once it is reaped
    // keeps later signals from reaching another process that was given the same number.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0)
        pid_ = -1;  // exited and reaped: nothing left to kill
    return pid_ > 0;
}

void XServer::Pause() {
    if (pid_ > 0)
        kill(pid_, SIGSTOP);
}

void XServer::Resume() {
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

bool XServer::TryStart(int number, int width, int height, bool sharedMemory) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string name = ":";  // appended: GCC 12 warns falsely (-Wrestrict) on ":" + string
    name += std::to_string(number);
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // A null here ends execlp's argument list early, so "MIT-SHM" is never passed and the
        // extension stays on. Otherwise the two words go together as "-extension MIT-SHM".
        const char* noExtension = sharedMemory ? nullptr : "-extension";
        execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
               screen.c_str(), "-nolisten", "tcp", "-noreset", noExtension, "MIT-SHM",
               static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test, and the closing pipe tells the parent.
        _exit(127);
    }
    // While the parent held a write end of its own, a server that gave up would never show as end
    // of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes the number and then a newline when it is ready, and ends if it cannot have
    // the number; so the pipe is read up to the newline and stays open until the server has
    // gone. End of file means it gave up.
    bool ready = false;
    pollfd p{fds[0], POLLIN, 0};
    // Each byte may take up to ten seconds to come. The digits of the number are read and dropped;
    // only the newline counts.
    while (!ready && poll(&p, 1, 10000) == 1) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        ready = c == '\n';
    }
    if (!ready) {
        close(fds[0]);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pipe_ = fds[0];
    pid_ = pid;
    return true;
}

Xephyr::Xephyr(const std::vector<std::string>& arguments) {
    const char* host = std::getenv("DISPLAY");
    host_ = host != nullptr ? host : "";
    for (int attempt = 0; attempt < 10 && pid_ < 0; ++attempt) {
        // Numbers lie in 940 to 989. Steps of 7 share no factor with 50, so the ten tries all
        // differ: process id 1000 gives 940, 947, 954 and so on.
        const int number = 940 + int((getpid() + attempt * 7) % 50);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // A socket already there would pass for a sign that the new server is ready, so such a
        // number is skipped.
        if (std::filesystem::exists(socket))
            continue;
        std::vector<std::string> args = {"Xephyr", ":" + std::to_string(number)};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, which must stay unchanged until exec. The
        // list is built before the fork, leaving the child little to do.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xephyr", argv.data());
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The wait ends at the socket's appearance, after five seconds, or as soon as waitpid
        // reports that the child has ended.
        while (pid_ > 0 && std::chrono::steady_clock::now() < until &&
               !std::filesystem::exists(socket) && waitpid(pid_, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (pid_ > 0 && !std::filesystem::exists(socket)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (pid_ > 0)
            nested_ = ":" + std::to_string(number);
    }
    if (pid_ > 0)
        setenv("DISPLAY", nested_.c_str(), 1);
}

Xephyr::~Xephyr() {
    setenv("DISPLAY", host_.c_str(), 1);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool Xephyr::ResizeWindow(int width, int height) const {
    // The process's own DISPLAY names the nested server, so the command sets the outer one for
    // xdotool, which finds the window by its title, such as "Xephyr on :947".
    const std::string command = "DISPLAY=" + host_ + " xdotool search --name 'Xephyr on " +
                                nested_ + "' windowsize " + std::to_string(width) + " " +
                                std::to_string(height) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int Capture::FirstRowWith(uint32_t colour, int run) const {
    for (int y = 0; y < height; ++y) {
        // Counts matches across the whole row; they need not be next to each other.
        int n = 0;
        for (int x = 0; x < width; ++x)
            n += at(x, y) == colour;
        if (n >= run)
            return y;
    }
    return -1;
}

bool CaptureRoot(Capture* out) {
    FILE* pipe = popen("xwd -root -silent 2>/dev/null", "r");
    if (pipe == nullptr)
        return false;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    const int status = pclose(pipe);
    // The highest header field used is number 19, which ends at byte 80, so this minimum keeps the
    // lookups below inside the data.
    if (status != 0 || data.size() < 100) {
        std::fprintf(stderr, "xwd: status %d, %zu bytes\n", status, data.size());
        return false;
    }
    // The header is big-endian 32-bit fields, then the colour map, then the rows.
    auto field = [&data](int i) {
        const uint8_t* p = &data[size_t(i) * 4];
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11),
                   bytesPerLine = field(12), colours = field(19);
    const int width = int(field(4)), height = int(field(5));
    // Each colour map entry takes 12 bytes: a header of 107 bytes and 256 colours put the first
    // row at 107 + 3072 = 3179.
    const size_t start = headerSize + size_t(colours) * 12;
    const size_t bytes = bitsPerPixel / 8;
    if ((bytes != 3 && bytes != 4) || data.size() < start + size_t(bytesPerLine) * height) {
        std::fprintf(stderr, "xwd: %u bits per pixel, %zu bytes for %dx%d\n", bitsPerPixel,
                     data.size(), width, height);
        return false;
    }
    // The result is written only after the checks, so a failed capture leaves the caller's old one
    // as it was.
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &data[start + size_t(y) * bytesPerLine + size_t(x) * bytes];
            uint32_t v = 0;
            // Byte order 0 means the lowest byte comes first: 33 22 11 00 gives 0x00112233, as 00
            // 11 22 33 does in the other order. The mask below then clears the top byte.
            for (size_t k = 0; k < bytes; ++k)
                v |= uint32_t(p[k]) << (8 * (byteOrder == 0 ? k : bytes - 1 - k));
            out->pixels[size_t(y) * size_t(width) + size_t(x)] = v & 0xFFFFFF;
        }
    return true;
}

}  // namespace xtest
