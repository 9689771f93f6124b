// CPU reference of the tone-mapper's per-pixel math, in float like the GPU, for comparing the
// shader's output and for checking the curve's numbers on their own.
#pragma once

#include <cstdint>
#include <vector>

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
    float mode;         // below -0.5 raw copy, below 1.5 pass-through, up to 2.5 PQ, above scRGB
    float curve = 0.0f; // above 0.5 the natural curve, else extended Reinhard
    float lightOffset = 0.0f; // above 0 an HDR pixel's alpha is its light code with this offset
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

// The natural curve's knee on the largest component.
constexpr float kRefKnee = 0.8f;

// The natural curve's value f(m) for the largest component m >= 0 and the white point
// w = max(peak / white, 1): m up to the knee k, then k + s g(u) with s = 1 - k, u = (m - k) / s,
// U = (w - k) / s and g(u) = u (1 + u / U^2) / (1 + u); at most 1. For w <= 1, min(m, 1).
float RefNaturalShoulder(float m, float w);

// The natural curve on a decoded colour: scaled by f(m) / m (0 for black), then mixed towards
// white by saturate((m - w) / (3 w)) past the peak.
RefColor RefNatural(RefColor c, const RefConstants& k);

// The dither offset h in [0, 1) at the pixel centre (x + 0.5, y + 0.5).
float RefDither(std::uint32_t x, std::uint32_t y);

// An HDR texel's light code as alpha, in [0, 1]: log2(luminance / white + offset) from black (0)
// to the peak (1), with luminance the BT.709 luminance of the texel as the monitor showed it
// (RefDecode without the exposure, each channel at most the peak); non-finite components as the
// tone-mapper takes them, +infinity at the peak.
float RefLightCode(const float sample[4], const RefConstants& k);

// The light code's scale as the constant block carries it: 1 / (log2(peak / white + offset) -
// log2(offset)); the code is log2(1 + luminance / white / offset) times it.
float RefLightScale(const RefConstants& k);

// The whole pixel stage for output pixel (x, y) showing this texel, as sampled (rgba): the float4
// it returns. The raw copy returns the sample as it is, alpha included. For HDR frames a NaN or
// infinite component decodes as 0, and a +infinity makes the pixel white, under both curves;
// alpha is 1, or RefLightCode with a light offset.
void RefToneMapPixel(const float sample[4], const RefConstants& k, std::uint32_t x, std::uint32_t y,
                     float out[4]);

// Conversion of a [0, 1] float to an 8-bit UNORM value, rounding to nearest.
std::uint8_t RefToUnorm8(float v);

// The vertex stage's rotation, in whole pixels. rotation is the output's DXGI_MODE_ROTATION value:
// 0 and 1 none, 2 ROTATE90, 3 ROTATE180, 4 ROTATE270. The frame is frameWidth x frameHeight in
// the output's unrotated scan-out orientation; the output is upright.
struct RefSize {
    std::uint32_t width;
    std::uint32_t height;
};
struct RefTexel {
    std::uint32_t x;
    std::uint32_t y;
};

// The output's size: the frame's, with width and height swapped for ROTATE90 and ROTATE270.
RefSize RefRotatedSize(std::uint32_t rotation, std::uint32_t frameWidth, std::uint32_t frameHeight);

// The frame texel that output pixel (x, y) shows.
RefTexel RefRotatedSource(std::uint32_t rotation, std::uint32_t frameWidth,
                          std::uint32_t frameHeight, std::uint32_t x, std::uint32_t y);

// The BGRA bytes the 8-bit target holds after the pass: every output pixel of the upright image
// through RefToneMapPixel. samples holds the frame's texels as sampled (RGBA floats, rows of
// frameWidth, scan-out orientation); rotation as for RefRotatedSource.
std::vector<std::uint8_t> RefToneMapImage(const std::vector<float>& samples,
                                          std::uint32_t frameWidth, std::uint32_t frameHeight,
                                          const RefConstants& k, std::uint32_t rotation);

// The largest difference of two byte images, alpha included, in 8-bit steps; 256 when their
// sizes differ.
int RefWorstStep(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
