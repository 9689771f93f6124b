// Content light levels of a 16-bit PQ image: the brightest pixel and the average brightness.
#pragma once

#include <cstdint>

struct HdrLightLevels {
    double maxCllNits = 0.0;  // the largest max(R, G, B) of any pixel
    double maxFallNits = 0.0; // max(R, G, B) averaged over all pixels
};

// Walks width x height pixels of R, G, B, A 16-bit PQ code values (rows rowPitch bytes apart, an
// even number) and decodes max(R, G, B) of each pixel to nits with the SMPTE ST 2084 curve, code
// 65535 being 10000 nits. Alpha is not looked at. An empty image gives 0 for both.
HdrLightLevels ComputeHdrLightLevels(const std::uint16_t* pixels, std::uint32_t rowPitch,
                                     std::uint32_t width, std::uint32_t height);
