// Deterministic desktop-like frames for the benchmarks: gradients, noise and flat interface panels.
#pragma once

#include <cstdint>
#include <vector>

#include "support/HalfFloat.h"

// width x height BGRA8 pixels, rows width * 4 bytes apart.
std::vector<std::uint8_t> MakeBgraFrame(std::uint32_t width, std::uint32_t height);

// width x height R16G16B16A16_FLOAT pixels in linear scRGB (1.0 = 80 nits) with highlights up to
// about 31 (2500 nits); rows width * 8 bytes apart.
std::vector<std::uint16_t> MakeHalfFrame(std::uint32_t width, std::uint32_t height);
