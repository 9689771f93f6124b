// The tone-mapper's HLSL text, embedded into the program from FullScreenPass.hlsl and ToneMap.hlsl
// at build time.
#pragma once

#include <cstddef>

extern const char ToneMapShaderSource[];
// Length in bytes, without the terminating zero.
extern const std::size_t ToneMapShaderSourceSize;
