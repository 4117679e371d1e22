// The request log: a RECORD context over future clients, read on a connection of its own.
#include "tests/support/x_request_log.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

namespace xtest {

namespace {

// Counts other clients' requests with three connections: one controls the RECORD context, one
// carries the recorded stream, and one rings the bells that serve as marks. The totals move on
// only when Poll or Stop reads the stream and the callback runs. The constructor waits for the
// start of the data before the marker connects; each mark then stores a copy of the running
// totals, and Between subtracts two copies. The destructor ends the recording before it closes the
// connections.
Display* D(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

RequestLog::RequestLog() {
    control_ = XOpenDisplay(nullptr);
    data_ = XOpenDisplay(nullptr);
    int major = 0, minor = 0;
    if (control_ == nullptr || data_ == nullptr ||
        !XRecordQueryVersion(D(control_), &major, &minor))
        return;
    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr)
        return;
    // Core requests have major opcodes below 128 and extensions have 128 to 255, so these two
    // ranges, with every minor opcode, take in both kinds.
    range->core_requests.first = 1;
    range->core_requests.last = 127;
    range->ext_requests.ext_major.first = 128;
    range->ext_requests.ext_major.last = 255;
    range->ext_requests.ext_minor.first = 0;
    range->ext_requests.ext_minor.last = 255;
    XRecordClientSpec clients = XRecordFutureClients;
    XRecordContext context = XRecordCreateContext(D(control_), 0, &clients, 1, &range, 1);
    XFree(range);
    if (context == 0)
        return;
    // The context is made on one connection and enabled on another, so the server must have
    // handled its creation before the enabling request arrives.
    XSync(D(control_), False);
    if (!XRecordEnableContextAsync(D(data_), context, reinterpret_cast<XRecordInterceptProc>(Take),
                                   reinterpret_cast<char*>(this))) {
        XRecordFreeContext(D(control_), context);
        return;
    }
    context_ = context;
    // The recording starts when the server reads the enabling request: only what connects
    // after that is recorded.
    XFlush(D(data_));
    // Waits at most 200 times 50 ms, about ten seconds. The flag is tested again after Poll, which
    // may just have read the start; sleeping then would be for nothing.
    for (int tries = 0; !started_ && tries < 200; ++tries) {
        Poll();
        pollfd fd{ConnectionNumber(D(data_)), POLLIN, 0};
        if (!started_)
            poll(&fd, 1, 50);
    }
    marker_ = XOpenDisplay(nullptr);
}

RequestLog::~RequestLog() {
    Stop();
    if (context_ != 0)
        XRecordFreeContext(D(control_), context_);
    if (marker_ != nullptr)
        XCloseDisplay(D(marker_));
    if (data_ != nullptr)
        XCloseDisplay(D(data_));
    if (control_ != nullptr)
        XCloseDisplay(D(control_));
}

void RequestLog::Take(char* closure, void* data) {
    auto* log = reinterpret_cast<RequestLog*>(closure);
    auto* intercepted = static_cast<XRecordInterceptData*>(data);
    if (intercepted->category == XRecordFromClient && intercepted->data_len > 0) {
        const unsigned char* request = intercepted->data;
        // In a core request the second byte is not a minor opcode, so it counts as 0. Extension
        // major 130 with minor 3 gets the key 130 * 256 + 3 = 33283.
        const int major = request[0], minor = major >= 128 ? request[1] : 0;
        if (major == X_Bell) {  // only the marker sends these
            // The marker is known by its resource base only from its first bell. Whatever it sent
            // earlier is in the totals of mark 0 and cancels out when Between subtracts.
            log->markerBase_ = intercepted->id_base;
            log->marks_.push_back(log->counts_);
        } else if (intercepted->id_base != log->markerBase_) {
            ++log->counts_[major * 256 + minor];
        }
    } else if (intercepted->category == XRecordStartOfData) {
        log->started_ = true;
    } else if (intercepted->category == XRecordEndOfData) {
        log->ended_ = true;
    }
    // The callback owns the intercepted data and must free it in every category.
    XRecordFreeData(intercepted);
}

void RequestLog::Poll() {
    if (context_ != 0)
        XRecordProcessReplies(D(data_));
}

void RequestLog::Stop() {
    if (context_ == 0 || ended_)
        return;
    // The server ends the recording after the requests it has read; the end comes last.
    XRecordDisableContext(D(control_), context_);
    XSync(D(control_), False);
    for (int tries = 0; !ended_ && tries < 100; ++tries) {
        XRecordProcessReplies(D(data_));
        pollfd fd{ConnectionNumber(D(data_)), POLLIN, 0};
        if (!ended_)
            poll(&fd, 1, 50);  // until more of the recording arrives
    }
}

bool RequestLog::Mark() {
    if (context_ == 0 || marker_ == nullptr)
        return false;
    // Take appends the mark while Poll runs, so the wanted size is fixed before the bell is sent.
    const size_t wanted = marks_.size() + 1;
    XBell(D(marker_), 0);
    // A reply makes the server send what it has recorded so far, the mark with it.
    XSync(D(marker_), False);
    for (int tries = 0; marks_.size() < wanted && tries < 200; ++tries) {
        Poll();
        pollfd fd{ConnectionNumber(D(data_)), POLLIN, 0};
        if (marks_.size() < wanted)
            poll(&fd, 1, 50);
    }
    return marks_.size() >= wanted;
}

int RequestLog::Between(int firstMark, int secondMark, int major, int minor) const {
    if (firstMark < 0 || secondMark < firstMark || size_t(secondMark) >= marks_.size())
        return -1;
    // A totals map has an entry only for opcodes seen, so a missing key reads as 0. With 5 at the
    // first mark and 8 at the second the answer is 3; the same mark twice gives 0.
    const int key = major * 256 + (minor < 0 ? 0 : minor);
    auto at = [&](int mark) {
        auto found = marks_[size_t(mark)].find(key);
        return found == marks_[size_t(mark)].end() ? 0 : found->second;
    };
    return at(secondMark) - at(firstMark);
}

int RequestLog::ExtensionMajor(const char* name) const {
    int major = 0, event = 0, error = 0;
    if (control_ == nullptr || !XQueryExtension(D(control_), name, &major, &event, &error))
        return -1;
    return major;
}

}  // namespace xtest
