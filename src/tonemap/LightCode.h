// The 8-bit code of a pixel's HDR light that the tone-mapper puts into the alpha of a shot that
// gets a gain map, and the light a code stands for. Needs no Windows header.
#pragma once

#include <algorithm>
#include <cmath>

// The code is log2(luminance / SDR white + offset), spread evenly from black (code 0) to the
// peak (code 255): even steps in the stops the gain map is judged in. These are its two ends.
struct LightCodeRange {
    double low = 0.0;
    double high = 0.0;
};

inline LightCodeRange LightCodeRangeOf(double whiteNits, double peakNits, double offset) {
    return {std::log2(offset), std::log2(peakNits / whiteNits + offset)};
}

// The luminance in nits that code stands for, under the draw's white, peak and offset.
inline double LightOfCode(int code, double whiteNits, double peakNits, double offset) {
    const LightCodeRange range = LightCodeRangeOf(whiteNits, peakNits, offset);
    const double stops = range.low + (range.high - range.low) * code / 255.0;
    return std::max(std::exp2(stops) - offset, 0.0) * whiteNits;
}
