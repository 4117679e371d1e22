// How soon the saver ends after the key that wakes it, run after run on the X display that
// DISPLAY names (bench/key_exit.sh starts one, with and without a window manager):
//
//   key_exit EXECUTABLE RUNS
//
// Each run starts the saver on a Windows directory of its own, gives it a second to race, then
// presses the space bar through XTEST and waits for the process to end. The key counts from
// just before it is sent, the save from the moment the race data file is renamed into place
// (inotify), the end from the process's own descriptor (pidfd). Prints each run and the median
// and largest of each figure.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);  // the clock of the file's time of change
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %6.1f ms, largest %6.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_exit EXECUTABLE RUNS\n");
        return 2;
    }
    const std::string exe = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_exit: cannot open the display\n");
        return 2;
    }
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    char pattern[] = "/tmp/fendash-key-exit-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 2;
    const std::string work = pattern;
    std::vector<double> saved, ended, afterSave;
    for (int run = 0; run < runs; ++run) {
        const std::string windir = work + "/run" + std::to_string(run);
        mkdir(windir.c_str(), 0700);
        std::vector<std::string> args = {exe, "--windir", windir, "/s"};
        std::vector<char*> argv2;
        for (std::string& a : args)
            argv2.push_back(a.data());
        argv2.push_back(nullptr);
        // The save is the rename of the new race data into place.
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, windir.c_str(), IN_MOVED_TO);
        pid_t pid = -1;
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv2.data(), environ) != 0) {
            std::fprintf(stderr, "key_exit: cannot start %s\n", exe.c_str());
            return 2;
        }
        const int process = int(syscall(SYS_pidfd_open, pid, 0));
        sleep(1);
        const int64_t key = NowNs();
        XTestFakeKeyEvent(display, space, True, CurrentTime);
        XTestFakeKeyEvent(display, space, False, CurrentTime);
        XFlush(display);
        int64_t save = 0, end = 0;
        while (end == 0) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {process, POLLIN, 0}};
            if (poll(fds, 2, 10000) <= 0)
                break;
            const int64_t now = NowNs();
            if ((fds[0].revents & POLLIN) != 0) {
                char events[4096];
                if (read(watch, events, sizeof events) > 0 && save == 0)
                    save = now;
            }
            if ((fds[1].revents & POLLIN) != 0)
                end = now;
        }
        close(watch);
        close(process);
        int status = 0;
        waitpid(pid, &status, 0);
        if (end == 0 || save == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "key_exit: run %d ended with status %d, the race %s\n", run,
                         status, save == 0 ? "not saved" : "saved");
            return 1;
        }
        saved.push_back(double(save - key) / 1e6);
        ended.push_back(double(end - key) / 1e6);
        afterSave.push_back(double(end - save) / 1e6);
        std::printf("run %2d: race saved %6.1f ms after the key, process ended %6.1f ms after it\n",
                    run + 1, saved.back(), ended.back());
    }
    Report("race saved after the key:", saved);
    Report("process ended after the key:", ended);
    Report("ended after the save:", afterSave);
    XCloseDisplay(display);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
