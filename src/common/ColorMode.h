// The colour-space mode of the captured output, shared by detection, duplication, tone mapping and
// naming.
#pragma once

#include <cstdint>

enum class ColorMode : std::int32_t {
    Sdr = 0,   // pass-through
    Pq = 2,    // SMPTE ST 2084, BT.2020 primaries
    ScRgb = 3, // linear scRGB, 1.0 = 80 nits
};
