// The gain map's light pass as HLSL text, embedded into the program from FullScreenPass.hlsl and
// GainLight.hlsl at build time.
#pragma once

#include <cstddef>

extern const char GainLightShaderSource[];
// Length in bytes, without the terminating zero.
extern const std::size_t GainLightShaderSourceSize;
