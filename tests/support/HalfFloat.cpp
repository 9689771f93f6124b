// Half-float conversions of the test frames.
#include "support/HalfFloat.h"

#include <cmath>
#include <cstring>

// Converts between 32-bit floats and 16-bit halves through the fields of the bit pattern: encoding
// moves the exponent's bias from 127 to 15 and cuts the mantissa to 10 bits, decoding scales the
// mantissa by a power of two.
std::uint16_t FloatToHalf(float value) {
    std::uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    std::int32_t exponent = static_cast<std::int32_t>((f >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = f & 0x7FFFFFu;
    if ((f & 0x7F800000u) == 0x7F800000u) {
        // Infinity stays infinity, NaN a quiet NaN.
        return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    }
    if (exponent <= 0) {
        return static_cast<std::uint16_t>(sign); // tiny values flush to zero
    }
    if (exponent >= 31) {
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    }
    std::uint32_t half = sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        // The carry may run into the exponent: 65520 stands at 0x7BFF with a tie and becomes
        // 0x7C00, infinity.
        ++half;
    }
    return static_cast<std::uint16_t>(half);
}

float HalfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const float mantissa = float(half & 0x3FF);
    if (exponent == 31) {
        const float special = (half & 0x3FF) != 0 ? std::nanf("") : HUGE_VALF;
        return (half & 0x8000) != 0 ? -special : special;
    }
    // For 0x3C00 the exponent is 15 and the mantissa 0: 1024 times 2^-10 gives 1.0.
    const float v =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(mantissa + 1024.0f, exponent - 25);
    return (half & 0x8000) != 0 ? -v : v;
}
