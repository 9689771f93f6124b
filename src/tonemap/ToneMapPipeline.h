// Compiling the embedded tone-mapper and the HDR original's encoder, and creating the pipeline
// objects of one device that the draws bind.
#pragma once

#include <d3d11.h>

#include <cstddef>

// The shader's constant block CB at b0: two 16-byte rows, read by both stages.
struct ToneMapConstants {
    float gWhiteNits;
    float gPeakNits;
    float gExposure;
    float gMode; // 0 pass-through, 2 PQ, 3 scRGB; -1 copies the frame unchanged, alpha included
    // Second row: the DXGI_MODE_ROTATION of the desktop inside the frame, which the vertex
    // stage turns back upright, the 8-bit shot's ToneCurve (0 for every other draw), and for a
    // tone-mapped HDR shot that gets a gain map the offset of the light code the tone-mapper
    // puts into alpha and its range's reciprocal (WithLightCode); an offset of 0 keeps alpha at 1.
    float gRotation;
    float gCurve;
    float gLightOffset;
    float gLightScale;
};
static_assert(sizeof(ToneMapConstants) == 32, "the constant block is two rows of four floats");

// Plain record: each interface field is null or holds one reference owned by the record.
struct ToneMapPipelines {
    ID3D11VertexShader* vertexShader = nullptr; // shared by both pixel stages
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* constantBuffer = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    // The HDR original's encoder (--hdr); null without.
    ID3D11PixelShader* pqPixelShader = nullptr;
};

// An HLSL text; a null text stands for the embedded tone-mapper.
struct ShaderText {
    const char* text = nullptr;
    std::size_t size = 0;
};

// Creates every object of pipelines on device from the embedded texts: the tone-mapper's
// vertex and pixel stages (pixelStage, when given, compiles PSMain from another text with the
// same registers), the constant buffer and the sampler, and with withPqEncoder the PQ encoder's
// pixel stage. False, with the compiler's line where it refused, when any of them fails; pipelines
// then holds no object.
bool CreateToneMapPipelines(ID3D11Device* device, bool withPqEncoder, ToneMapPipelines& pipelines,
                            ShaderText pixelStage = {});

// The same with the vertex stage from another text too: for the compiler's failure lines.
bool CreateToneMapPipelines(ID3D11Device* device, bool withPqEncoder, ToneMapPipelines& pipelines,
                            ShaderText vertexStage, ShaderText pixelStage);

// Releases every object and clears its field.
void ReleaseToneMapPipelines(ToneMapPipelines& pipelines);
