// Compiling the embedded tone-mapper and creating the vertex shader, pixel shaders, constant
// buffer and sampler of a device. Compiler buffers never outlive the call.
#include "tonemap/ToneMapPipeline.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <string>

#include "common/LogLine.h"
#include "common/ComRelease.h"
#include "tonemap/PqEncodeShaderSource.h"
#include "tonemap/ToneMapShaderSource.h"
#include "tonemap/TonemapMessages.h"

namespace {

// The file names that the compiler's messages cite.
constexpr char kSourceName[] = "zuno.hlsl";
constexpr char kPqEncodeSourceName[] = "pqencode.hlsl";

// Compiles one entry point; on failure prints the compiler's text (or "?") after the prefix.
bool CompileStage(const char* source, std::size_t sourceSize, const char* sourceName,
                  const char* entry, const char* target, const char* failureFormat,
                  ComTemp<ID3DBlob>& code) {
    ComTemp<ID3DBlob> errors;
    // No macros and no include handler are passed, so the text must be complete in itself: an
    // #include in it would fail to compile.
    const HRESULT hr = D3DCompile(source, sourceSize, sourceName, nullptr, nullptr, entry, target,
                                  D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
    // Success also needs a code buffer, because both callers read through code without another
    // check.
    if (SUCCEEDED(hr) && code) {
        return true;
    }
    // The buffer's size bounds the text: not every compiler ends it with a zero.
    std::string text = "?";
    if (errors && errors->GetBufferSize() > 0) {
        const char* chars = static_cast<const char*>(errors->GetBufferPointer());
        const std::size_t size = errors->GetBufferSize();
        // The text ends at the first zero or, without one, at the buffer's end. Four bytes holding
        // "abc" and a zero give "abc"; three bytes holding just "abc" give the same.
        text.assign(chars, std::find(chars, chars + size, '\0'));
    }
    LogLine(failureFormat, text.c_str());
    code.reset();
    return false;
}

// One stage's entry point of one text into its shader field.
bool CreateVertexStage(ID3D11Device* device, ShaderText source, const char* sourceName,
                       ID3D11VertexShader*& shader) {
    ComTemp<ID3DBlob> code;
    if (!CompileStage(source.text, source.size, sourceName, "VSMain", "vs_5_0",
                      MSG_VS_COMPILE_FAILED, code)) {
        return false;
    }
    // CreateVertexShader overwrites the pointer without releasing what it held, so an old shader
    // must go first. It goes only after the new text has compiled.
    SafeRelease(shader);
    // A refusal here returns false without a console line; only a failed compile prints one.
    return SUCCEEDED(device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(),
                                                nullptr, &shader));
}

// Serves both the tone-mapper and the PQ encoder. Their failures share one message format, so
// sourceName is what tells them apart in the compiler's text.
bool CreatePixelStage(ID3D11Device* device, ShaderText source, const char* sourceName,
                      ID3D11PixelShader*& shader) {
    ComTemp<ID3DBlob> code;
    if (!CompileStage(source.text, source.size, sourceName, "PSMain", "ps_5_0",
                      MSG_PS_COMPILE_FAILED, code)) {
        return false;
    }
    SafeRelease(shader);
    return SUCCEEDED(device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(),
                                               nullptr, &shader));
}

// Stops at the first failure and leaves the objects made so far in pipelines;
// CreateToneMapPipelines releases them.
bool CreateObjects(ID3D11Device* device, bool withPqEncoder, ToneMapPipelines& pipelines,
                   ShaderText vertexStage, ShaderText pixelStage) {
    const ShaderText own = {ToneMapShaderSource, ToneMapShaderSourceSize};
    // Each stage falls back to the embedded text on its own, so a caller can replace one and keep
    // the other. The pixel stage is not compiled once the vertex stage has failed, so one call
    // prints at most one failure line. A replacement text is still cited under kSourceName.
    if (!CreateVertexStage(device, vertexStage.text != nullptr ? vertexStage : own, kSourceName,
                           pipelines.vertexShader) ||
        !CreatePixelStage(device, pixelStage.text != nullptr ? pixelStage : own, kSourceName,
                          pipelines.pixelShader)) {
        return false;
    }

    D3D11_BUFFER_DESC cbDesc = {};
    // Direct3D 11 wants a constant buffer's size in multiples of 16 bytes. The block is 32, which
    // the static_assert beside ToneMapConstants holds fast when a field is added.
    cbDesc.ByteWidth = sizeof(ToneMapConstants);
    // Draw rewrites the whole block before every pass with a discarding Map, which requires
    // dynamic usage together with CPU write access.
    cbDesc.Usage = D3D11_USAGE_DYNAMIC;
    cbDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    cbDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    cbDesc.MiscFlags = 0;
    cbDesc.StructureByteStride = 0;
    SafeRelease(pipelines.constantBuffer);
    if (FAILED(device->CreateBuffer(&cbDesc, nullptr, &pipelines.constantBuffer))) {
        return false;
    }

    // Point sampling with a viewport of the frame's size reads exactly one texel per pixel.
    D3D11_SAMPLER_DESC samplerDesc = {};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    // Clamping keeps a coordinate at or past the edge on the border texel instead of wrapping to
    // the opposite side.
    samplerDesc.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    samplerDesc.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    samplerDesc.MipLODBias = 0.0f;
    samplerDesc.MaxAnisotropy = 0;
    samplerDesc.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
    samplerDesc.BorderColor[0] = 0.0f;
    samplerDesc.BorderColor[1] = 0.0f;
    samplerDesc.BorderColor[2] = 0.0f;
    samplerDesc.BorderColor[3] = 0.0f;
    // Both LOD limits are 0, so sampling stays on the top mip level.
    samplerDesc.MinLOD = 0.0f;
    samplerDesc.MaxLOD = 0.0f;
    SafeRelease(pipelines.sampler);
    if (FAILED(device->CreateSamplerState(&samplerDesc, &pipelines.sampler))) {
        return false;
    }
    // The encoder draws with the tone-mapper's vertex stage: both share the same text for it.
    return !withPqEncoder ||
           CreatePixelStage(device, {PqEncodeShaderSource, PqEncodeShaderSourceSize},
                            kPqEncodeSourceName, pipelines.pqPixelShader);
}

} // namespace

bool CreateToneMapPipelines(ID3D11Device* device, bool withPqEncoder, ToneMapPipelines& pipelines,
                            ShaderText vertexStage, ShaderText pixelStage) {
    // The old objects go before the new ones are tried, so a failed call does not leave the
    // previous pipelines usable.
    ReleaseToneMapPipelines(pipelines);
    if (!CreateObjects(device, withPqEncoder, pipelines, vertexStage, pixelStage)) {
        ReleaseToneMapPipelines(pipelines);
        return false;
    }
    return true;
}

// Passing an empty ShaderText explicitly selects the overload with two texts; its null text then
// stands for the embedded vertex stage.
bool CreateToneMapPipelines(ID3D11Device* device, bool withPqEncoder, ToneMapPipelines& pipelines,
                            ShaderText pixelStage) {
    return CreateToneMapPipelines(device, withPqEncoder, pipelines, ShaderText{}, pixelStage);
}

// Called both before creation and after a partial one, so it must cover every field of
// ToneMapPipelines. An interface field added there needs its release here, or each rebuild would
// leak one reference.
void ReleaseToneMapPipelines(ToneMapPipelines& pipelines) {
    SafeRelease(pipelines.pqPixelShader);
    SafeRelease(pipelines.sampler);
    SafeRelease(pipelines.constantBuffer);
    SafeRelease(pipelines.pixelShader);
    SafeRelease(pipelines.vertexShader);
}
