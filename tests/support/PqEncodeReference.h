// CPU model of the HDR original's PQ encoder (PqEncode.hlsl): what its R16G16B16A16_UNORM target
// holds for a frame texel. Computed in double, so that comparisons measure the GPU's error alone.
#pragma once

#include <cstdint>

// SMPTE ST 2084 inverse EOTF: absolute luminance in nits to a code value in [0, 1]. Luminance
// outside 0..10,000 nits is clamped first.
double RefPqEncode(double nits);

// An scRGB texel (linear BT.709, 1.0 = 80 nits) as the encoder turns it into code values:
// BT.2020 primaries, negatives clamped to 0, then at most 10,000 nits, then PQ-encoded.
void RefPqEncodeScRgb(const float rgb[3], double out[3]);

// A value in [0, 1] as a 16-bit UNORM target stores it: round(v * 65535), clamped.
std::uint16_t RefToUnorm16(double v);

// A 10-bit code value of a PQ (R10G10B10A2) frame as the encoder stores it unchanged in 16 bits:
// round(code * 65535 / 1023).
std::uint16_t RefPq10ToUnorm16(std::uint32_t code);
