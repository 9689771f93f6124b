// The constants-reporting shader and directly made frame objects for tests.
#include "support/TestPipeline.h"

#include <cstring>

#include "common/ComRelease.h"
#include "support/TestDevice.h"
#include "tonemap/ToneMapPipeline.h"

// Supplies a shader that turns its constants into a colour, and frame objects made without a
// capture. This macro holds the shared HLSL text; the pixel stage is appended to it, and the whole
// goes to pipeline creation as pointer and length. Its vertex stage makes one oversized triangle
// from ids 0 to 2, with p at (0,0), (2,0) and (0,2), which covers the target. Rotation is chosen
// by weights instead of branches: gRotation 2 gives r90 = 1 and the rest 0, while 0 and 1 leave r0
// = 1. The frame objects go into the caller's CaptureContext, whose gpu must be set first.
#define ZUNO_TEST_SHADER_COMMON                                                                    \
    "cbuffer CB : register(b0)\n"                                                                  \
    "{\n"                                                                                          \
    "    float gWhiteNits;\n"                                                                      \
    "    float gPeakNits;\n"                                                                       \
    "    float gExposure;\n"                                                                       \
    "    float gMode;\n"                                                                           \
    "    float gRotation;\n"                                                                       \
    "    float gCurve;\n"                                                                          \
    "    float2 gPad;\n"                                                                           \
    "};\n"                                                                                         \
    "Texture2D<float4> gSrc : register(t0);\n"                                                     \
    "SamplerState gSmp : register(s0);\n"                                                          \
    "struct VSOut\n"                                                                               \
    "{\n"                                                                                          \
    "    float4 pos : SV_POSITION;\n"                                                              \
    "    float2 uv : TEXCOORD0;\n"                                                                 \
    "};\n"                                                                                         \
    "VSOut VSMain(uint id : SV_VertexID)\n"                                                        \
    "{\n"                                                                                          \
    "    VSOut o;\n"                                                                               \
    "    float2 p = float2((float)((id << 1) & 2), (float)(id & 2));\n"                            \
    "    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);\n"                            \
    "    float r90 = saturate(1.0 - max(gRotation - 2.0, 2.0 - gRotation));\n"                     \
    "    float r180 = saturate(1.0 - max(gRotation - 3.0, 3.0 - gRotation));\n"                    \
    "    float r270 = saturate(1.0 - max(gRotation - 4.0, 4.0 - gRotation));\n"                    \
    "    float r0 = 1.0 - r90 - r180 - r270;\n"                                                    \
    "    o.uv = r0 * p + r90 * float2(p.y, 1.0 - p.x) + r180 * (1.0 - p) +\n"                      \
    "           r270 * float2(1.0 - p.y, p.x);\n"                                                  \
    "    return o;\n"                                                                              \
    "}\n"

// The source texture is not sampled, so the colour depends on the constants alone. On an 8-bit
// target gWhiteNits 200 reads back as 200, and gMode 2 with gCurve 1 gives alpha 2 + 16 = 18.
// gExposure is not divided, so such a target keeps it only between 0 and 1.
const char kConstantsShader[] =
    ZUNO_TEST_SHADER_COMMON "float4 PSMain(VSOut i) : SV_Target\n"
                            "{\n"
                            "    return float4(gWhiteNits / 255.0, gPeakNits / 255.0, gExposure,\n"
                            "                  (gMode + 16.0 * gCurve) / 255.0);\n"
                            "}\n";

ShaderText ConstantsPixelStage() {
    // The length leaves out the terminating zero. The array is static, so the text stays valid for
    // the whole run.
    return {kConstantsShader, std::strlen(kConstantsShader)};
}

bool CreateConstantsPipelines(ID3D11Device* device, ToneMapPipelines& pipelines) {
    return CreateToneMapPipelines(device, false, pipelines, ConstantsPixelStage());
}

bool CreateTestFrameObjects(CaptureContext& ctx, std::uint32_t width, std::uint32_t height,
                            DXGI_FORMAT format, const void* data, std::uint32_t rowPitch) {
    // The old objects are released first because the creation calls below overwrite both pointers
    // without releasing what they held.
    SafeRelease(ctx.frameTexture);
    SafeRelease(ctx.frameSrv);
    // Not set back to true here, even on success; a test that needs hasFrame sets it itself.
    ctx.hasFrame = false;
    // Raised on every call, also one that fails later, because the earlier frame objects are gone
    // either way.
    ++ctx.frameGeneration;
    ctx.width = width;
    ctx.height = height;
    // No swap of width and height, which fits an unrotated output. A test of a quarter turn has to
    // set the image size itself.
    ctx.imageWidth = width;
    ctx.imageHeight = height;
    ctx.frameFormat = format;

    ctx.frameTexture = CreateTestTexture(ctx.gpu->device, width, height, format, data, rowPitch);
    // The view is tried only if the texture exists, and its null description takes the texture's
    // own format. If only the view fails, the texture stays in ctx and the next call releases it.
    return ctx.frameTexture != nullptr && SUCCEEDED(ctx.gpu->device->CreateShaderResourceView(
                                              ctx.frameTexture, nullptr, &ctx.frameSrv));
}
