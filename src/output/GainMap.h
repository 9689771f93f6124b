// The gain map of an HDR shot: how much brighter than its tone-mapped 8-bit image each region of
// the frame was on the monitor, as the one-channel image and the values Ultra HDR and ISO 21496-1
// readers apply it with. Needs no Windows header.
#pragma once

#include <cstdint>
#include <vector>

// The values of a gain map, all in log2 units where they are gains or headrooms, and exactly as
// both metadata forms store them: each is a whole multiple of 1 / kGainMapDenominator.
struct GainMapValues {
    double gainMapMin = 0.0;     // the gain a map value of 0 stands for
    double gainMapMax = 0.0;     // the gain a map value of 255 stands for
    double gamma = 1.0;          // map values are (gain - min) / (max - min) to the power 1/gamma
    double offsetSdr = 0.0;      // added to the base image's linear values before the gain
    double offsetHdr = 0.0;      // taken from the result after it
    double hdrCapacityMin = 0.0; // a display with this headroom or less shows the base image
    double hdrCapacityMax = 0.0; // one with this much or more shows the whole gain
};
inline constexpr std::int32_t kGainMapDenominator = 1 << 16;

// The frame of a tone-mapped HDR shot: its 8-bit image and the same frame PQ-encoded, or its
// 8-bit image alone with each pixel's light in alpha, with the SDR white and the peak the shot's
// tone curve used (the detected ones, or --white/--peak).
struct GainMapSource {
    const std::uint8_t* base = nullptr; // B, G, R, A sRGB bytes, rows of width * 4
    const std::uint16_t* pq = nullptr;  // R, G, B, A PQ code values (BT.2020), rows of width * 4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double whiteNits = 0.0;
    double peakNits = 0.0;
    // Without pq: base's alpha bytes are each pixel's light code (tonemap/LightCode.h) with
    // kGainMapOffset under whiteNits and peakNits, as the tone-mapper writes them.
    bool lightInAlpha = false;
};

struct GainMap {
    std::uint32_t width = 0; // ceil(source width / scale)
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // one byte a map pixel, rows of width
    GainMapValues values;
};

// Map pixels per side of the image's pixels, map quality and offsets, chosen by scripts/bench's
// reconstruction figures (see the README).
inline constexpr std::uint32_t kGainMapScale = 2;
inline constexpr int kGainMapQuality = 85;
inline constexpr double kGainMapOffset = 1.0 / 64.0;

// How a map pixel sums up the pixels of its block.
enum class GainMapBlock {
    MeanLight, // the gain of the block's mean luminance: bright detail keeps its light
    LeastGain, // the least gain of any pixel: no dark pixel beside bright detail is lifted
};
inline constexpr GainMapBlock kGainMapBlock = GainMapBlock::MeanLight;

// The map taking the base image to the frame as the monitor showed it: BT.709 light in units of
// SDR white, each channel at most peak / white. Each map pixel is the gain of a scale x scale
// block's mean luminance (or, with LeastGain, the least gain in it). False (and map untouched) when
// there is nothing to restore: no pixels, or a peak not above SDR white; also without the frame's
// light (neither a PQ image nor light in alpha).
bool ComputeGainMap(const GainMapSource& source, std::uint32_t scale, GainMap* map,
                    GainMapBlock block = kGainMapBlock);

// The mean luminance in nits of each scale x scale block of source's frame (BT.709, each channel
// at most the peak; from the PQ image, else from the light in alpha), rows of ceil(width / scale):
// what a MeanLight map is made from. Empty without either.
std::vector<float> GainMapBlockNits(const GainMapSource& source, std::uint32_t scale);

// A value as the metadata stores it: rounded to a whole multiple of 1 / kGainMapDenominator.
double GainMapRational(double value);

// SMPTE ST 2084: a 16-bit PQ code value's luminance in nits, and an sRGB byte's linear value.
double PqCodeToNits(std::uint16_t code);
double SrgbByteToLinear(std::uint8_t value);
