// The chunks of a PNG beyond its pixels: any chunk with its CRC, and the HDR signalling chunks
// (cICP, mDCV, cLLI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-32 as PNG uses it (ISO 3309, reflected, initial and final value 0xFFFFFFFF).
std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size);

// A whole chunk: big-endian length, the four-letter type, data, CRC-32 of type and data.
std::vector<std::uint8_t> MakePngChunk(const char (&type)[5],
                                       const std::vector<std::uint8_t>& data);

// cICP for BT.2020 primaries, the SMPTE ST 2084 (PQ) transfer, RGB (no matrix), full range.
std::vector<std::uint8_t> MakePqCicpChunk();

struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
};

// mDCV: the mastering display's primaries and white point (CIE 1931 x, y) and its luminance range
// in nits. Chromaticities are stored in steps of 0.00002 and limited to 0..1, luminances in steps
// of 0.0001 nits and limited to PNG's four-byte maximum, 2^31 - 1; every value rounds to the
// nearest step, and a value that is not a number counts as 0.
std::vector<std::uint8_t> MakeMdcvChunk(Chromaticity red, Chromaticity green, Chromaticity blue,
                                        Chromaticity white, double maxNits, double minNits);

// Whether the values describe a colour volume that a display can have, so that mDCV may carry
// them: every chromaticity with 0 < x <= 1 and 0 < y <= 1, the white point inside the triangle of
// the primaries, and 0 <= minNits < maxNits, all of it true also of the values mDCV would store.
bool IsPlausibleColourVolume(Chromaticity red, Chromaticity green, Chromaticity blue,
                             Chromaticity white, double maxNits, double minNits);

// cLLI: the brightest pixel (MaxCLL) and the average frame brightness (MaxFALL) in nits, stored
// like mDCV's luminances.
std::vector<std::uint8_t> MakeClliChunk(double maxCllNits, double maxFallNits);
