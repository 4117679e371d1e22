// The process-wide termination flag.
#include "platform/core/termination.h"

#include <atomic>

#include "platform/platform.h"

namespace platform {

namespace {
// Set from signal handlers, so it cannot live in a context: the one process-wide flag, read and
// cleared by the message loop of whichever context is current.
std::atomic<bool> terminationSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in signal handlers");
}  // namespace

void RequestTermination() {
    // Nothing but a lock-free store: this runs inside signal handlers.
    terminationSignalled.store(true);
}

bool TakeTerminationSignal() {
    return terminationSignalled.exchange(false);
}

void ForgetTerminationSignal() {
    terminationSignalled.store(false);
}

}  // namespace platform
