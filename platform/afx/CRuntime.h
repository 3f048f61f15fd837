#pragma once

#include <cstdint>

// The C library's atol and atoi as the original platform had them: a 32-bit result,
// out-of-range values clamped as strtol clamps them, no digits giving 0.
std::int32_t Atol32(const char* text);
inline std::int32_t Atoi32(const char* text) {
    return Atol32(text);
}
