// The tone-mapping render pass: one full-screen triangle from frameTexture into targetTexture,
// then a copy into stagingTexture for the read-back.
#include "tonemap/ToneMapRender.h"

#include <cstdint>
#include <cstring>

#include "app/LogLine.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/TonemapMessages.h"

namespace {

// The decoding follows what the frame holds, not only the output's colour space: FP16 duplication
// frames are linear scRGB even on an HDR10 (PQ) output, and 8-bit frames are already SDR.
float ShaderModeFor(DXGI_FORMAT frameFormat, ColorMode colorMode) {
    switch (frameFormat) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return static_cast<float>(static_cast<std::int32_t>(ColorMode::ScRgb));
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        if (colorMode == ColorMode::Pq) {
            return static_cast<float>(static_cast<std::int32_t>(ColorMode::Pq));
        }
        return static_cast<float>(static_cast<std::int32_t>(ColorMode::Sdr));
    default:
        return static_cast<float>(static_cast<std::int32_t>(ColorMode::Sdr));
    }
}

// The shader's raw mode: the sample as it is, alpha included.
constexpr float kRawMode = -1.0f;

// Which program draws into which target, and where the result is read back from.
struct Pass {
    ID3D11VertexShader* vertexShader;
    ID3D11PixelShader* pixelShader;
    ID3D11RenderTargetView* targetRtv;
    ID3D11Texture2D* targetTexture;
    ID3D11Texture2D* stagingTexture;
};

Pass SdrPass(const CaptureContext& ctx) {
    return {ctx.gpu->vertexShader, ctx.gpu->pixelShader, ctx.targetRtv, ctx.targetTexture,
            ctx.stagingTexture};
}

// toneCurve: the draw is the 8-bit shot's tone curve, which takes the user's overrides.
bool DrawFrame(CaptureContext& ctx, float mode, const Pass& pass, bool toneCurve) {
    ID3D11DeviceContext* dc = ctx.gpu->context;

    // Mode, white and rotation change during the run: a draw with the previous pass's constants
    // could store the image tone-mapped when it should be raw, or turned the old way.
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = dc->Map(ctx.gpu->constantBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) {
        LogLine(MSG_MAP_CONSTANTS_FAILED, static_cast<unsigned>(hr));
        return false;
    }
    ToneMapConstants constants = {};
    constants.gWhiteNits = toneCurve ? CurveWhiteNits(ctx) : ctx.whiteNits;
    constants.gPeakNits = toneCurve ? CurvePeakNits(ctx) : ctx.peakNits;
    constants.gExposure = toneCurve ? CurveExposure(ctx) : ctx.exposure;
    constants.gMode = mode;
    constants.gRotation = static_cast<float>(ctx.rotation);
    constants.gCurve =
        toneCurve ? static_cast<float>(static_cast<std::int32_t>(ctx.overrides.curve)) : 0.0f;
    std::memcpy(mapped.pData, &constants, sizeof(constants));
    dc->Unmap(ctx.gpu->constantBuffer, 0);

    ID3D11RenderTargetView* targetRtv = pass.targetRtv;
    dc->OMSetRenderTargets(1, &targetRtv, nullptr);

    D3D11_VIEWPORT viewport = {};
    viewport.TopLeftX = 0.0f;
    viewport.TopLeftY = 0.0f;
    viewport.Width = static_cast<float>(ctx.imageWidth);
    viewport.Height = static_cast<float>(ctx.imageHeight);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    dc->RSSetViewports(1, &viewport);

    // No vertex buffer or input layout: the vertex shader builds the triangle from SV_VertexID.
    dc->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    dc->VSSetShader(pass.vertexShader, nullptr, 0);
    // The vertex stage reads the rotation.
    dc->VSSetConstantBuffers(0, 1, &ctx.gpu->constantBuffer);
    dc->PSSetShader(pass.pixelShader, nullptr, 0);
    dc->PSSetShaderResources(0, 1, &ctx.frameSrv);
    dc->PSSetSamplers(0, 1, &ctx.gpu->sampler);
    dc->PSSetConstantBuffers(0, 1, &ctx.gpu->constantBuffer);
    dc->Draw(3, 0);

    // Unbind the frame so that the next copy into frameTexture meets no bound view.
    ID3D11ShaderResourceView* noView = nullptr;
    dc->PSSetShaderResources(0, 1, &noView);

    dc->CopyResource(pass.stagingTexture, pass.targetTexture);
    return true;
}

} // namespace

bool RenderToneMapped(CaptureContext& ctx) {
    // SDR frames pass through: only an HDR frame meets the curve.
    return DrawFrame(ctx, ShaderModeFor(ctx.frameFormat, ctx.colorMode), SdrPass(ctx),
                     IsHdrFrame(ctx));
}

bool RenderRawUpright(CaptureContext& ctx) {
    return DrawFrame(ctx, kRawMode, SdrPass(ctx), false);
}

bool IsHdrFrame(const CaptureContext& ctx) {
    return ShaderModeFor(ctx.frameFormat, ctx.colorMode) >
           static_cast<float>(static_cast<std::int32_t>(ColorMode::Sdr));
}

bool RenderPqEncoded(CaptureContext& ctx) {
    if (!IsHdrFrame(ctx) || ctx.hdrTargetRtv == nullptr) {
        return false;
    }
    const Pass pass = {ctx.gpu->hdrVertexShader, ctx.gpu->hdrPixelShader, ctx.hdrTargetRtv,
                       ctx.hdrTargetTexture, ctx.hdrStagingTexture};
    // The original keeps absolute luminance: no override reaches it.
    return DrawFrame(ctx, ShaderModeFor(ctx.frameFormat, ctx.colorMode), pass, false);
}
