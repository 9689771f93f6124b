// The tone curves the 8-bit shot of an HDR frame can go through (--curve), shared by the options,
// the capture's settings and the render pass, which hands the value to the shader as gCurve.
#pragma once

#include <cstdint>

enum class ToneCurve : std::int32_t {
    Reinhard = 0, // extended Reinhard per channel: the most highlight contrast, darker midtones
    Natural = 1,  // identity up to a knee on the largest channel: the SDR range as it was seen
};
