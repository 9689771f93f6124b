// Compiling the embedded tone-mapper and creating the pipeline objects the render pass binds.
#pragma once

#include <cstddef>

#include "capture/CaptureContext.h"

// The shader's constant block CB at b0: 16 bytes.
struct ToneMapConstants {
    float gWhiteNits;
    float gPeakNits;
    float gExposure;
    float gMode;
};
static_assert(sizeof(ToneMapConstants) == 16, "the constant block is four floats");

// Compiles ToneMapShaderSource and creates vertexShader, pixelShader, constantBuffer and sampler.
bool CreateToneMapPipeline(CaptureContext& ctx);

// The same from another HLSL text with the same entry points.
bool CreateToneMapPipeline(CaptureContext& ctx, const char* source, std::size_t sourceSize);
