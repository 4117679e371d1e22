// The platform's clock: the backend's milliseconds (real time on a display, virtual time
// headless), and the Unix time that counts from the context's clockStartSeconds, so that a run
// with the same --clock repeats exactly.
#pragma once

#include <cstdint>

namespace platform {

uint64_t NowMs();
// Declared for the launcher and tests in platform.h as well.
int64_t UnixTime();

}  // namespace platform
