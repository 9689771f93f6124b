// Computing the gain map on the writer's thread from the read-back 8-bit image and PQ original;
// both decodes go through tables, so a 4K frame costs one pass of table reads and sums.
#include "output/GainMap.h"

#include <algorithm>
#include <array>
#include <cmath>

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

bool ComputeGainMap(const GainMapSource& source, std::uint32_t scale, GainMap* map,
                    GainMapBlock block) {
    if (source.base == nullptr || source.pq == nullptr || source.width == 0 || source.height == 0 ||
        scale == 0 || !(source.whiteNits > 0.0) || !(source.peakNits > source.whiteNits)) {
        return false;
    }
    const std::vector<float>& pq = PqTable();
    const std::array<float, 256>& srgb = SrgbTable();
    const std::uint32_t mapWidth = (source.width + scale - 1) / scale;
    const std::uint32_t mapHeight = (source.height + scale - 1) / scale;
    // The frame's light per channel, BT.709, in nits, limited to what the monitor could show.
    float matrix[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            matrix[r][c] = static_cast<float>(kBt2020To709[r][c]);
        }
    }
    const float peak = static_cast<float>(source.peakNits);
    // Per map pixel: the sums of SDR and HDR luminance over its block, then the block's gain.
    std::vector<double> gains(std::size_t(mapWidth) * mapHeight);
    std::vector<float> sdrRow(mapWidth);
    std::vector<float> hdrRow(mapWidth);
    std::vector<float> leastRow(mapWidth);
    const bool least = block == GainMapBlock::LeastGain;
    const float offset = static_cast<float>(kGainMapOffset);
    const float white = static_cast<float>(source.whiteNits);
    for (std::uint32_t by = 0; by < mapHeight; ++by) {
        std::fill(sdrRow.begin(), sdrRow.end(), 0.0f);
        std::fill(hdrRow.begin(), hdrRow.end(), 0.0f);
        std::fill(leastRow.begin(), leastRow.end(), 1e9f);
        const std::uint32_t y0 = by * scale;
        const std::uint32_t y1 = std::min(source.height, y0 + scale);
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint8_t* b = source.base + std::size_t(y) * source.width * 4;
            const std::uint16_t* h = source.pq + std::size_t(y) * source.width * 4;
            for (std::uint32_t x = 0; x < source.width; ++x, b += 4, h += 4) {
                const float sdr = static_cast<float>(kLuma[0]) * srgb[b[2]] +
                                  static_cast<float>(kLuma[1]) * srgb[b[1]] +
                                  static_cast<float>(kLuma[2]) * srgb[b[0]];
                const float r2020 = pq[h[0]];
                const float g2020 = pq[h[1]];
                const float b2020 = pq[h[2]];
                float hdr = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    const float v =
                        matrix[c][0] * r2020 + matrix[c][1] * g2020 + matrix[c][2] * b2020;
                    hdr += static_cast<float>(kLuma[c]) * std::min(std::max(v, 0.0f), peak);
                }
                sdrRow[x / scale] += sdr;
                hdrRow[x / scale] += hdr;
                if (least) {
                    leastRow[x / scale] = std::min(
                        leastRow[x / scale], std::log2((hdr / white + offset) / (sdr + offset)));
                }
            }
        }
        for (std::uint32_t bx = 0; bx < mapWidth; ++bx) {
            const std::uint32_t x0 = bx * scale;
            const double count = double(std::min(source.width, x0 + scale) - x0) * double(y1 - y0);
            const double sdr = sdrRow[bx] / count;
            const double hdr = hdrRow[bx] / count / source.whiteNits;
            gains[std::size_t(by) * mapWidth + bx] =
                least ? double(leastRow[bx])
                      : std::log2((hdr + kGainMapOffset) / (sdr + kGainMapOffset));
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
