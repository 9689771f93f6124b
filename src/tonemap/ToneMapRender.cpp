// The render pass: one full-screen triangle from the frame's view into a target, then a copy
// into its staging texture for the read-back.
#include "tonemap/ToneMapRender.h"

#include <cstring>

#include "common/LogLine.h"
#include "tonemap/LightCode.h"
#include "tonemap/TonemapMessages.h"

namespace {

float ModeValue(ColorMode mode) {
    return static_cast<float>(static_cast<std::int32_t>(mode));
}

bool Draw(ID3D11DeviceContext* dc, const ToneMapPipelines& pipelines,
          ID3D11PixelShader* pixelShader, ID3D11ShaderResourceView* frame,
          const ToneMapConstants& constants, const DrawTarget& target) {
    // Mode, white and rotation change during the run: a draw with the previous pass's constants
    // could store the image tone-mapped when it should be raw, or turned the old way.
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = dc->Map(pipelines.constantBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) {
        LogLine(MSG_MAP_CONSTANTS_FAILED, static_cast<unsigned>(hr));
        return false;
    }
    std::memcpy(mapped.pData, &constants, sizeof(constants));
    dc->Unmap(pipelines.constantBuffer, 0);

    ID3D11RenderTargetView* targetRtv = target.rtv;
    dc->OMSetRenderTargets(1, &targetRtv, nullptr);

    D3D11_VIEWPORT viewport = {};
    viewport.TopLeftX = 0.0f;
    viewport.TopLeftY = 0.0f;
    viewport.Width = static_cast<float>(target.width);
    viewport.Height = static_cast<float>(target.height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    dc->RSSetViewports(1, &viewport);

    // No vertex buffer or input layout: the vertex shader builds the triangle from SV_VertexID.
    ID3D11Buffer* constantBuffer = pipelines.constantBuffer;
    ID3D11SamplerState* sampler = pipelines.sampler;
    dc->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    dc->VSSetShader(pipelines.vertexShader, nullptr, 0);
    // The vertex stage reads the rotation.
    dc->VSSetConstantBuffers(0, 1, &constantBuffer);
    dc->PSSetShader(pixelShader, nullptr, 0);
    dc->PSSetShaderResources(0, 1, &frame);
    dc->PSSetSamplers(0, 1, &sampler);
    dc->PSSetConstantBuffers(0, 1, &constantBuffer);
    dc->Draw(3, 0);

    // Unbind the frame so that the next copy into the frame texture meets no bound view.
    ID3D11ShaderResourceView* noView = nullptr;
    dc->PSSetShaderResources(0, 1, &noView);

    dc->CopyResource(target.staging, target.texture);
    return true;
}

} // namespace

DrawTarget SdrTarget(const ShotTargets& targets) {
    return {targets.targetRtv, targets.targetTexture, targets.stagingTexture, targets.width,
            targets.height};
}

DrawTarget HdrTarget(const ShotTargets& targets) {
    return {targets.hdrTargetRtv, targets.hdrTargetTexture, targets.hdrStagingTexture,
            targets.width, targets.height};
}

float ShaderModeFor(DXGI_FORMAT frameFormat, ColorMode colorMode) {
    switch (frameFormat) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        // FP16 duplication frames are linear scRGB even on an HDR10 (PQ) output.
        return ModeValue(ColorMode::ScRgb);
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return ModeValue(colorMode == ColorMode::Pq ? ColorMode::Pq : ColorMode::Sdr);
    default:
        // 8-bit frames are already SDR.
        return ModeValue(ColorMode::Sdr);
    }
}

bool IsHdrFrame(DXGI_FORMAT frameFormat, ColorMode colorMode) {
    return ShaderModeFor(frameFormat, colorMode) > ModeValue(ColorMode::Sdr);
}

ToneMapConstants MakeConstants(float whiteNits, float peakNits, float exposure, float mode,
                               DXGI_MODE_ROTATION rotation, ToneCurve curve) {
    ToneMapConstants constants = {};
    constants.gWhiteNits = whiteNits;
    constants.gPeakNits = peakNits;
    constants.gExposure = exposure;
    constants.gMode = mode;
    constants.gRotation = static_cast<float>(rotation);
    constants.gCurve = static_cast<float>(static_cast<std::int32_t>(curve));
    return constants;
}

ToneMapConstants WithLightCode(ToneMapConstants constants, double offset) {
    const LightCodeRange range =
        LightCodeRangeOf(constants.gWhiteNits, constants.gPeakNits, offset);
    constants.gLightOffset = static_cast<float>(offset);
    constants.gLightScale = static_cast<float>(1.0 / (range.high - range.low));
    return constants;
}

bool DrawToneMapped(ID3D11DeviceContext* dc, const ToneMapPipelines& pipelines,
                    ID3D11ShaderResourceView* frame, const ToneMapConstants& constants,
                    const DrawTarget& target) {
    return Draw(dc, pipelines, pipelines.pixelShader, frame, constants, target);
}

bool DrawPqEncoded(ID3D11DeviceContext* dc, const ToneMapPipelines& pipelines,
                   ID3D11ShaderResourceView* frame, const ToneMapConstants& constants,
                   const DrawTarget& target) {
    if (pipelines.pqPixelShader == nullptr || target.rtv == nullptr) {
        return false;
    }
    return Draw(dc, pipelines, pipelines.pqPixelShader, frame, constants, target);
}
