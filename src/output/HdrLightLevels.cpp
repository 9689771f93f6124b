// MaxCLL and MaxFALL of a PQ image, through a table of the ST 2084 curve over all 65536 codes.
#include "output/HdrLightLevels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// SMPTE ST 2084 constants.
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kPeakNits = 10000.0;

// The table holds nits in fixed point, so that the sum over a frame is an exact integer sum
// whatever the order; the rounding of one entry stays below 0.00001 nits.
constexpr double kFixedPointOne = 65536.0;

double PqCodeToNits(std::uint16_t code) {
    const double p = std::pow(code / 65535.0, 1.0 / kM2);
    const double ratio = std::max(p - kC1, 0.0) / (kC2 - kC3 * p);
    return kPeakNits * std::pow(ratio, 1.0 / kM1);
}

// Built on first use: 256 KB, which stays in the cache while a frame is walked.
const std::vector<std::uint32_t>& FixedPointNitsTable() {
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(65536);
        for (std::size_t code = 0; code < t.size(); ++code) {
            const double nits = PqCodeToNits(static_cast<std::uint16_t>(code));
            t[code] = static_cast<std::uint32_t>(std::lround(nits * kFixedPointOne));
        }
        return t;
    }();
    return table;
}

} // namespace

HdrLightLevels ComputeHdrLightLevels(const std::uint16_t* pixels, std::uint32_t rowPitch,
                                     std::uint32_t width, std::uint32_t height) {
    HdrLightLevels levels;
    if (width == 0 || height == 0) {
        return levels;
    }
    const std::uint32_t* nits = FixedPointNitsTable().data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    std::uint16_t brightest = 0;
    // At most 10000 * 65536 per pixel, about 2.2e16 for a 7680 x 4320 frame: 2^64 holds about 848
    // such frames, so one frame never comes near it.
    std::uint64_t total = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bytes + std::size_t(y) * rowPitch);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint16_t* p = row + std::size_t(x) * 4;
            // The curve rises steadily, so the brightest channel is the one with the largest code.
            const std::uint16_t code = std::max(p[0], std::max(p[1], p[2]));
            brightest = std::max(brightest, code);
            total += nits[code];
        }
    }
    levels.maxCllNits = PqCodeToNits(brightest);
    levels.maxFallNits = static_cast<double>(total) / kFixedPointOne /
                         (static_cast<double>(width) * static_cast<double>(height));
    return levels;
}
