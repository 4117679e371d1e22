// What a 5-frames-a-second X client costs at least on this machine, for comparison with the
// saver's own figures in bench/sdl_cpu.sh and bench/embed_cpu.sh: it does only what any saver
// must, with nothing of the program around it.
//
//   x_wake_floor MODE SECONDS [--scale N] [--root]
//
// MODE "wake": sleeps in poll() on the X connection until the next 200 ms tick and sends one
// pixel of a shared-memory image (MIT-SHM) to a window of the display's size, no round trip.
// MODE "sprites": the same, and each tick first fills five 117 x 18 rectangles of a picture of
// the display's size over the scale (five racers), scales them into the image and sends the
// five rectangles. --scale N (default 2) matches the scale of the program it stands beside;
// --root draws into the root window, as a hack inside a host does, instead of a window of its
// own. Prints the process's CPU seconds per minute.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int64_t Nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr int kSpriteWidth = 117, kSpriteHeight = 18, kLanes = 5, kLaneSpacing = 30;

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    int scale = 2;
    bool root = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--scale" && i + 1 < argc)
            scale = std::atoi(argv[++i]);
        else if (option == "--root")
            root = true;
        else
            scale = 0;
    }
    if ((mode != "wake" && mode != "sprites") || seconds <= 0 || scale <= 0) {
        std::fprintf(stderr, "usage: x_wake_floor wake|sprites SECONDS [--scale N] [--root]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "x_wake_floor: no X display with shared memory\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    const int kWidth = DisplayWidth(display, screen), kHeight = DisplayHeight(display, screen);
    const int kScale = scale;
    Window window = RootWindow(display, screen);
    if (!root) {
        window = XCreateSimpleWindow(display, window, 0, 0, unsigned(kWidth), unsigned(kHeight), 0,
                                     0, BlackPixel(display, screen));
        XMapWindow(display, window);
    }
    XSync(display, False);
    XShmSegmentInfo info{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                    &info, unsigned(kWidth), unsigned(kHeight));
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "x_wake_floor: the display is not 32 bits per pixel\n");
        return 2;
    }
    info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    XShmAttach(display, &info);
    XSync(display, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    GC gc = XCreateGC(display, window, 0, nullptr);

    std::vector<uint32_t> picture(size_t(kWidth / kScale) * (kHeight / kScale));
    const int pictureWidth = kWidth / kScale;
    const int connection = ConnectionNumber(display);
    const int64_t cpuStart = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t end = Nanoseconds(CLOCK_MONOTONIC) + int64_t(seconds) * 1000000000;
    int64_t next = Nanoseconds(CLOCK_MONOTONIC);
    int frames = 0;
    while (next < end) {
        next += 200000000;
        for (int64_t now = Nanoseconds(CLOCK_MONOTONIC); now < next;
             now = Nanoseconds(CLOCK_MONOTONIC)) {
            pollfd p{connection, POLLIN, 0};
            poll(&p, 1, int((next - now + 999999) / 1000000));
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }
        ++frames;
        if (mode == "wake") {
            image->data[0] = char(frames);
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, 1, 1, False);
            XFlush(display);
            continue;
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            const int x0 = 100 + (frames * 3 + lane * 40) % 600;
            const int y0 = 100 + lane * kLaneSpacing;
            for (int y = y0; y < y0 + kSpriteHeight; ++y) {
                uint32_t* row = &picture[size_t(y) * pictureWidth];
                for (int x = x0; x < x0 + kSpriteWidth; ++x)
                    row[x] = uint32_t(frames * 77 + x) & 0xFFFFFF;
                auto* out = reinterpret_cast<uint32_t*>(image->data +
                                                        size_t(y * kScale) * image->bytes_per_line);
                if (kScale == 1) {
                    std::memcpy(out + x0, row + x0, kSpriteWidth * sizeof(uint32_t));
                    continue;
                }
                for (int x = x0; x < x0 + kSpriteWidth; ++x)
                    for (int k = 0; k < kScale; ++k)
                        out[x * kScale + k] = row[x];
                for (int k = 1; k < kScale; ++k)
                    std::memcpy(reinterpret_cast<char*>(out) + k * image->bytes_per_line +
                                    size_t(x0 * kScale) * 4,
                                reinterpret_cast<char*>(out) + size_t(x0 * kScale) * 4,
                                size_t(kSpriteWidth * kScale) * 4);
            }
            XShmPutImage(display, window, gc, image, x0 * kScale, y0 * kScale, x0 * kScale,
                         y0 * kScale, kSpriteWidth * kScale, kSpriteHeight * kScale, False);
        }
        XFlush(display);
    }
    const double cpu = double(Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / 1e9;
    std::printf("%s: %.3f CPU-s per minute (%d frames)\n", mode.c_str(), cpu * 60 / seconds,
                frames);
    XShmDetach(display, &info);
    XCloseDisplay(display);
    shmdt(info.shmaddr);
    return 0;
}
