// CPU reference of the tone-mapper's per-pixel math, in float like the GPU, for comparing the
// shader's output and for checking the curve's numbers on their own.
#pragma once

#include <cstdint>

struct RefColor {
    float r;
    float g;
    float b;
};

// The shader's constant block, as the render pass fills it.
struct RefConstants {
    float whiteNits;
    float peakNits;
    float exposure;
    float mode; // below 1.5 pass-through, up to 2.5 PQ, above scRGB
};

// SMPTE ST 2084 code value to nits, one component.
float RefPQtoNits(float e);

// Linear [0, 1] to sRGB-encoded, one component; clamps first.
float RefToSRGB(float c);

// Decoding to multiples of SDR white, BT.709 primaries, negatives clamped, exposure applied.
RefColor RefDecode(const float sample[4], const RefConstants& k);

// Extended Reinhard with white point max(peak / white, 1), per component.
RefColor RefReinhard(RefColor c, const RefConstants& k);

// Blends towards the Rec. 709 luma grey once the largest component exceeds 0.8.
RefColor RefDesaturate(RefColor t);

// The dither offset h in [0, 1) at the pixel centre (x + 0.5, y + 0.5).
float RefDither(std::uint32_t x, std::uint32_t y);

// The whole pixel stage for the texel at (x, y), as sampled (rgba): the float4 it returns.
void RefToneMapPixel(const float sample[4], const RefConstants& k, std::uint32_t x, std::uint32_t y,
                     float out[4]);

// Conversion of a [0, 1] float to an 8-bit UNORM value, rounding to nearest.
std::uint8_t RefToUnorm8(float v);
