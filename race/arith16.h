// The race engine's 16-bit arithmetic: a sum wraps as it would in a 16-bit register.
#pragma once

#include <cstdint>

inline int16_t Add16(int a, int b) {
    return (int16_t)(uint16_t)(unsigned)(a + b);
}
