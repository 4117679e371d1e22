// The platform's clock, read by everything and calling nothing back.
#include "platform/core/clock.h"

#include "platform/core/context.h"

namespace platform {

uint64_t NowMs() {
    return Current().backend().NowMs();
}

int64_t UnixTime() {
    return Current().options().clockStartSeconds + int64_t(NowMs() / 1000);
}

}  // namespace platform
