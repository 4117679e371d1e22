// The milliseconds of a backend that sleeps in poll(): they count in poll's own clock
// (CLOCK_MONOTONIC, steady_clock), from the clock's making. In any other clock (SDL's ticks count
// CLOCK_MONOTONIC_RAW, which NTP does not slew) a sleep to a deadline can end a millisecond short
// of it, and the wait then costs a second wake-up.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::x11 {

class PollClock {
  public:
    uint64_t NowMs() const {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count());
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace platform::x11
