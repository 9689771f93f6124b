// CPU model of the PQ encoder for the HDR original, in double precision.
#include "support/PqEncodeReference.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 128.0;
constexpr double kC3 = 2392.0 / 128.0;

// BT.709 to BT.2020, rows applied to R, G, B.
constexpr double kBt709To2020[3][3] = {
    {0.6274039, 0.3292830, 0.0433131},
    {0.0690973, 0.9195404, 0.0113623},
    {0.0163915, 0.0880133, 0.8955952},
};

} // namespace

double RefPqEncode(double nits) {
    const double y = std::clamp(nits, 0.0, 10000.0) / 10000.0;
    const double p = std::pow(y, kM1);
    return std::pow((kC1 + kC2 * p) / (1.0 + kC3 * p), kM2);
}

void RefPqEncodeScRgb(const float rgb[3], double out[3]) {
    for (int row = 0; row < 3; ++row) {
        const double* m = kBt709To2020[row];
        const double nits = (m[0] * rgb[0] + m[1] * rgb[1] + m[2] * rgb[2]) * 80.0;
        out[row] = RefPqEncode(nits);
    }
}

std::uint16_t RefToUnorm16(double v) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

std::uint16_t RefPq10ToUnorm16(std::uint32_t code) {
    // Integer arithmetic: the exact quotient is never a half, so adding half the divisor rounds.
    return static_cast<std::uint16_t>((std::min(code, 1023u) * 65535u + 511u) / 1023u);
}
