// Compiling the embedded tone-mapper and creating the vertex shader, pixel shader, constant
// buffer and sampler of an adapter's device. Compiler buffers never outlive the call.
#include "tonemap/ToneMapPipeline.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <string>

#include "app/LogLine.h"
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
    const HRESULT hr = D3DCompile(source, sourceSize, sourceName, nullptr, nullptr, entry, target,
                                  D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
    if (SUCCEEDED(hr) && code) {
        return true;
    }
    // The buffer's size bounds the text: not every compiler ends it with a zero.
    std::string text = "?";
    if (errors && errors->GetBufferSize() > 0) {
        const char* chars = static_cast<const char*>(errors->GetBufferPointer());
        const std::size_t size = errors->GetBufferSize();
        text.assign(chars, std::find(chars, chars + size, '\0'));
    }
    LogLine(failureFormat, text.c_str());
    code.reset();
    return false;
}

// Both stages of one HLSL text into the two shader fields.
bool CreateShaders(GpuDevice& gpu, const char* source, std::size_t sourceSize,
                   const char* sourceName, ID3D11VertexShader*& vertexShader,
                   ID3D11PixelShader*& pixelShader) {
    ComTemp<ID3DBlob> vsCode;
    if (!CompileStage(source, sourceSize, sourceName, "VSMain", "vs_5_0", MSG_VS_COMPILE_FAILED,
                      vsCode)) {
        return false;
    }
    ComTemp<ID3DBlob> psCode;
    if (!CompileStage(source, sourceSize, sourceName, "PSMain", "ps_5_0", MSG_PS_COMPILE_FAILED,
                      psCode)) {
        return false;
    }
    SafeRelease(vertexShader);
    if (FAILED(gpu.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(),
                                              nullptr, &vertexShader))) {
        return false;
    }
    SafeRelease(pixelShader);
    return SUCCEEDED(gpu.device->CreatePixelShader(psCode->GetBufferPointer(),
                                                   psCode->GetBufferSize(), nullptr, &pixelShader));
}

} // namespace

bool CreateToneMapPipeline(GpuDevice& gpu) {
    return CreateToneMapPipeline(gpu, ToneMapShaderSource, ToneMapShaderSourceSize);
}

bool CreateToneMapPipeline(GpuDevice& gpu, const char* source, std::size_t sourceSize) {
    if (!CreateShaders(gpu, source, sourceSize, kSourceName, gpu.vertexShader, gpu.pixelShader)) {
        return false;
    }

    D3D11_BUFFER_DESC cbDesc = {};
    cbDesc.ByteWidth = sizeof(ToneMapConstants);
    cbDesc.Usage = D3D11_USAGE_DYNAMIC;
    cbDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    cbDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    cbDesc.MiscFlags = 0;
    cbDesc.StructureByteStride = 0;
    SafeRelease(gpu.constantBuffer);
    if (FAILED(gpu.device->CreateBuffer(&cbDesc, nullptr, &gpu.constantBuffer))) {
        return false;
    }

    // Point sampling with a viewport of the frame's size reads exactly one texel per pixel.
    D3D11_SAMPLER_DESC samplerDesc = {};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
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
    samplerDesc.MinLOD = 0.0f;
    samplerDesc.MaxLOD = 0.0f;
    SafeRelease(gpu.sampler);
    if (FAILED(gpu.device->CreateSamplerState(&samplerDesc, &gpu.sampler))) {
        return false;
    }
    return true;
}

bool CreatePqEncodePipeline(GpuDevice& gpu) {
    return CreateShaders(gpu, PqEncodeShaderSource, PqEncodeShaderSourceSize, kPqEncodeSourceName,
                         gpu.hdrVertexShader, gpu.hdrPixelShader);
}
