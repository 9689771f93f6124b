// Computing the gain map on the writer's thread from the read-back 8-bit image and the frame's
// light (the codes the tone-mapper put into alpha, or the PQ original); the decodes go through
// tables, so a 4K frame costs a pass of table reads and sums.
#include "output/GainMap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tonemap/LightCode.h"

namespace {

// BT.2020 to BT.709 primaries, rows applied to R, G, B (the tone-map pass's matrix).
constexpr double kBt2020To709[3][3] = {
    {1.660491, -0.587641, -0.072850},
    {-0.124550, 1.132900, -0.008349},
    {-0.018151, -0.100579, 1.118730},
};
// BT.709 luminance weights.
constexpr double kLuma[3] = {0.2126, 0.7152, 0.0722};

const std::vector<float>& PqTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(PqCodeToNits(static_cast<std::uint16_t>(i)));
        }
        return t;
    }();
    return table;
}

const std::array<float, 256>& SrgbTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t = {};
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<float>(SrgbByteToLinear(static_cast<std::uint8_t>(i)));
        }
        return t;
    }();
    return table;
}

} // namespace

double PqCodeToNits(std::uint16_t code) {
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(code / 65535.0, 1.0 / m2);
    return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1) * 10000.0;
}

double SrgbByteToLinear(std::uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double GainMapRational(double value) {
    return std::round(value * kGainMapDenominator) / kGainMapDenominator;
}

namespace {

// One PQ pixel's BT.709 luminance in nits, each channel limited to the peak.
float PixelNits(const std::uint16_t* h, const std::vector<float>& pq, float peak) {
    const float r2020 = pq[h[0]];
    const float g2020 = pq[h[1]];
    const float b2020 = pq[h[2]];
    float hdr = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(kBt2020To709[c][0]) * r2020 +
                        static_cast<float>(kBt2020To709[c][1]) * g2020 +
                        static_cast<float>(kBt2020To709[c][2]) * b2020;
        hdr += static_cast<float>(kLuma[c]) * std::min(std::max(v, 0.0f), peak);
    }
    return hdr;
}

// One base pixel's linear luminance, 1.0 at SDR white.
float PixelSdr(const std::uint8_t* b, const std::array<float, 256>& srgb) {
    return static_cast<float>(kLuma[0]) * srgb[b[2]] + static_cast<float>(kLuma[1]) * srgb[b[1]] +
           static_cast<float>(kLuma[2]) * srgb[b[0]];
}

// The mean over each block of a per-pixel value, rows of the map's width.
template <typename Pixel>
std::vector<float> BlockMeans(std::uint32_t width, std::uint32_t height, std::uint32_t scale,
                              const Pixel& pixel) {
    const std::uint32_t mapWidth = (width + scale - 1) / scale;
    const std::uint32_t mapHeight = (height + scale - 1) / scale;
    std::vector<float> means(std::size_t(mapWidth) * mapHeight);
    std::vector<float> row(mapWidth);
    for (std::uint32_t by = 0; by < mapHeight; ++by) {
        std::fill(row.begin(), row.end(), 0.0f);
        const std::uint32_t y0 = by * scale;
        const std::uint32_t y1 = std::min(height, y0 + scale);
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                row[x / scale] += pixel(std::size_t(y) * width + x);
            }
        }
        for (std::uint32_t bx = 0; bx < mapWidth; ++bx) {
            const std::uint32_t x0 = bx * scale;
            const float count = float(std::min(width, x0 + scale) - x0) * float(y1 - y0);
            means[std::size_t(by) * mapWidth + bx] = row[bx] / count;
        }
    }
    return means;
}

// The light each alpha code stands for, in nits.
std::array<float, 256> CodeTable(const GainMapSource& source) {
    std::array<float, 256> t = {};
    for (int code = 0; code < 256; ++code) {
        t[code] = static_cast<float>(
            LightOfCode(code, source.whiteNits, source.peakNits, kGainMapOffset));
    }
    return t;
}

bool HasLight(const GainMapSource& source) {
    return source.pq != nullptr || (source.lightInAlpha && source.base != nullptr);
}

// Calls use with a function giving pixel i's luminance in nits (BT.709, each channel at most the
// peak): from the PQ image when there is one, else from the codes in alpha.
template <typename Use> auto WithPixelLight(const GainMapSource& source, const Use& use) {
    if (source.pq != nullptr) {
        const std::vector<float>& pq = PqTable();
        const float peak = static_cast<float>(source.peakNits);
        return use([&](std::size_t i) { return PixelNits(source.pq + i * 4, pq, peak); });
    }
    const std::array<float, 256> codes = CodeTable(source);
    return use([&](std::size_t i) { return codes[source.base[i * 4 + 3]]; });
}

} // namespace

std::vector<float> GainMapBlockNits(const GainMapSource& source, std::uint32_t scale) {
    if (!HasLight(source) || scale == 0) {
        return {};
    }
    return WithPixelLight(source, [&](const auto& light) {
        return BlockMeans(source.width, source.height, scale, light);
    });
}

bool ComputeGainMap(const GainMapSource& source, std::uint32_t scale, GainMap* map,
                    GainMapBlock block) {
    if (source.base == nullptr || !HasLight(source) || source.width == 0 || source.height == 0 ||
        scale == 0 || !(source.whiteNits > 0.0) || !(source.peakNits > source.whiteNits)) {
        return false;
    }
    const std::array<float, 256>& srgb = SrgbTable();
    const std::uint32_t mapWidth = (source.width + scale - 1) / scale;
    const std::uint32_t mapHeight = (source.height + scale - 1) / scale;
    const float offset = static_cast<float>(kGainMapOffset);
    const float white = static_cast<float>(source.whiteNits);
    std::vector<double> gains(std::size_t(mapWidth) * mapHeight);
    if (block == GainMapBlock::LeastGain) {
        // The least of the pixels' own gains.
        std::fill(gains.begin(), gains.end(), 1e9);
        WithPixelLight(source, [&](const auto& light) {
            for (std::uint32_t y = 0; y < source.height; ++y) {
                for (std::uint32_t x = 0; x < source.width; ++x) {
                    const std::size_t i = std::size_t(y) * source.width + x;
                    const float hdr = light(i);
                    const float sdr = PixelSdr(source.base + i * 4, srgb);
                    double& gain = gains[std::size_t(y / scale) * mapWidth + x / scale];
                    gain =
                        std::min(gain, double(std::log2((hdr / white + offset) / (sdr + offset))));
                }
            }
        });
    } else {
        // The gain of the block's mean light over its mean base light.
        const std::vector<float> hdr = GainMapBlockNits(source, scale);
        const std::vector<float> sdr =
            BlockMeans(source.width, source.height, scale,
                       [&](std::size_t i) { return PixelSdr(source.base + i * 4, srgb); });
        for (std::size_t i = 0; i < gains.size(); ++i) {
            gains[i] =
                std::log2((hdr[i] / source.whiteNits + kGainMapOffset) / (sdr[i] + kGainMapOffset));
        }
    }
    const auto [lowest, highest] = std::minmax_element(gains.begin(), gains.end());
    GainMapValues values;
    // A map that lowers nothing starts at no gain, so that an SDR display's weight of 0 and the
    // map's 0 agree; a flat map still gets a range to code in.
    values.gainMapMin = GainMapRational(std::min(*lowest, 0.0));
    values.gainMapMax = GainMapRational(std::max(*highest, values.gainMapMin + 1.0 / 16.0));
    values.gamma = 1.0;
    values.offsetSdr = GainMapRational(kGainMapOffset);
    values.offsetHdr = GainMapRational(kGainMapOffset);
    values.hdrCapacityMin = 0.0;
    values.hdrCapacityMax =
        GainMapRational(std::max(std::log2(source.peakNits / source.whiteNits), 1.0 / 16.0));
    map->width = mapWidth;
    map->height = mapHeight;
    map->pixels.resize(gains.size());
    const double range = values.gainMapMax - values.gainMapMin;
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const double r = std::clamp((gains[i] - values.gainMapMin) / range, 0.0, 1.0);
        map->pixels[i] = static_cast<std::uint8_t>(std::lround(r * 255.0));
    }
    map->values = values;
    return true;
}
