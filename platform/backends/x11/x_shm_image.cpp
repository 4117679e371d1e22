// The shared-memory window image: segment, attachment and puts.
#include "platform/backends/x11/x_shm_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

namespace {

// Set by the handler below while an attachment is tried: a server that cannot reach our
// memory answers the attach with an error, which must not end the process.
bool attachFailed = false;

int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

bool LittleEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

}  // namespace

bool XShmImage::Create(Display* display, Window window, int width, int height) {
    Destroy();
    if (display == nullptr || width <= 0 || height <= 0 || !XShmQueryExtension(display))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.visual == nullptr)
        return false;
    const Visual* visual = attributes.visual;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return false;
    XImage* image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap,
                                    nullptr, &info_, unsigned(width), unsigned(height));
    if (image == nullptr)
        return false;
    if (image->bits_per_pixel != 32 ||
        image->byte_order != (LittleEndian() ? LSBFirst : MSBFirst)) {
        XDestroyImage(image);
        return false;
    }
    const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(info_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(info_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    info_.shmaddr = image->data = static_cast<char*>(address);
    info_.readOnly = False;
    // The server attaches when it reads the request: its answer comes with the sync.
    attachFailed = false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const bool attached = XShmAttach(display, &info_) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    // Marked for removal now: the segment goes when the last of us and the server lets go,
    // even if this process is killed.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!attached || attachFailed) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(address);
        info_ = XShmSegmentInfo{};
        return false;
    }
    display_ = display;
    window_ = window;
    image_ = image;
    attached_ = true;
    gc_ = XCreateGC(display, window, 0, nullptr);
    pitch_ = size_t(image->bytes_per_line);
    width_ = width;
    height_ = height;
    return true;
}

uint32_t* XShmImage::CreateFramebuffer(Display* display, Window window, int width, int height) {
    if (!Create(display, window, width, height))
        return nullptr;
    if (pitch_ != size_t(width) * 4) {
        Destroy();
        return nullptr;
    }
    return reinterpret_cast<uint32_t*>(pixels());
}

void XShmImage::Destroy() {
    if (image_ == nullptr)
        return;
    if (attached_)
        XShmDetach(display_, &info_);
    if (gc_ != nullptr)
        XFreeGC(display_, gc_);
    // The server keeps its own mapping until it reads the detach.
    image_->data = nullptr;  // the segment is not Xlib's to free
    XDestroyImage(image_);
    shmdt(info_.shmaddr);
    image_ = nullptr;
    gc_ = nullptr;
    attached_ = false;
    info_ = XShmSegmentInfo{};
    pitch_ = 0;
    width_ = height_ = 0;
}

void XShmImage::PutAt(int x, int y, int windowX, int windowY, int width, int height) {
    if (image_ == nullptr || width <= 0 || height <= 0)
        return;
    XShmPutImage(display_, window_, gc_, image_, x, y, windowX, windowY, unsigned(width),
                 unsigned(height), False);
}

void XShmImage::PutPacked(size_t offset, int width, int height, int windowX, int windowY,
                          bool notify) {
    if (image_ == nullptr || width <= 0 || height <= 0 ||
        offset + size_t(width) * size_t(height) * 4 > bytes())
        return;
    // The request names the segment and an offset in it: an image header of the area's own
    // size over that offset sends it without copying anything.
    XImage area = *image_;
    area.width = width;
    area.height = height;
    area.bytes_per_line = width * 4;
    area.data = info_.shmaddr + offset;
    XShmPutImage(display_, window_, gc_, &area, 0, 0, windowX, windowY, unsigned(width),
                 unsigned(height), notify ? True : False);
}

void XShmImage::Flush() {
    if (display_ != nullptr)
        XFlush(display_);
}

}  // namespace platform::x11
