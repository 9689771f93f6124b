// Compiling the embedded tone-mapper and creating the pipeline objects the render pass binds.
#pragma once

#include <cstddef>

#include "capture/GpuDevice.h"

// The shader's constant block CB at b0: two 16-byte rows, read by both stages.
struct ToneMapConstants {
    float gWhiteNits;
    float gPeakNits;
    float gExposure;
    float gMode; // 0 pass-through, 2 PQ, 3 scRGB; -1 copies the frame unchanged, alpha included
    // Second row: the DXGI_MODE_ROTATION of the desktop inside the frame, which the vertex
    // stage turns back upright, and the 8-bit shot's ToneCurve (0 for every other draw).
    float gRotation;
    float gCurve;
    float gPad[2];
};
static_assert(sizeof(ToneMapConstants) == 32, "the constant block is two rows of four floats");

// Compiles ToneMapShaderSource and creates vertexShader, pixelShader, constantBuffer and sampler.
bool CreateToneMapPipeline(GpuDevice& gpu);

// The same from another HLSL text with the same entry points.
bool CreateToneMapPipeline(GpuDevice& gpu, const char* source, std::size_t sourceSize);

// Compiles the HDR original's encoder (PqEncodeShaderSource) into hdrVertexShader and
// hdrPixelShader; it shares the constant buffer and the sampler with the tone-mapper.
bool CreatePqEncodePipeline(GpuDevice& gpu);
