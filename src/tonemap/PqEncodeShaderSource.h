// The HDR original's PQ encoder as HLSL text, embedded into the program from FullScreenPass.hlsl
// and PqEncode.hlsl at build time.
#pragma once

#include <cstddef>

extern const char PqEncodeShaderSource[];
// Length in bytes, without the terminating zero.
extern const std::size_t PqEncodeShaderSourceSize;
