// The five frame-sized objects: the copy of the desktop image with its shader view, the 8-bit
// render target with its view, and the staging texture the result is read back from.
#include "capture/FrameResources.h"

#include "app/LogLine.h"
#include "capture/CaptureMessages.h"
#include "common/ComRelease.h"
#include "common/ScopeExit.h"

namespace {

void ReleaseGroup(CaptureContext& ctx) {
    SafeRelease(ctx.frameTexture);
    SafeRelease(ctx.frameSrv);
    SafeRelease(ctx.targetTexture);
    SafeRelease(ctx.targetRtv);
    SafeRelease(ctx.stagingTexture);
    SafeRelease(ctx.hdrTargetTexture);
    SafeRelease(ctx.hdrTargetRtv);
    SafeRelease(ctx.hdrStagingTexture);
}

D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height, DXGI_FORMAT format, D3D11_USAGE usage,
                                 UINT bindFlags, UINT cpuAccessFlags) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccessFlags;
    desc.MiscFlags = 0;
    return desc;
}

} // namespace

void ReleaseFrameResources(CaptureContext& ctx) {
    ReleaseGroup(ctx);
    ctx.hasFrame = false;
    ctx.width = 0;
    ctx.height = 0;
    ctx.frameFormat = DXGI_FORMAT_UNKNOWN;
    ctx.imageWidth = 0;
    ctx.imageHeight = 0;
}

bool EnsureFrameResources(CaptureContext& ctx, const D3D11_TEXTURE2D_DESC& desc) {
    // Duplication hands out the unrotated scan-out image; the stored one is upright.
    const bool quarter = RotatesByQuarter(ctx.rotation);
    const UINT imageWidth = quarter ? desc.Height : desc.Width;
    const UINT imageHeight = quarter ? desc.Width : desc.Height;
    if (ctx.frameTexture != nullptr && desc.Width == ctx.width && desc.Height == ctx.height &&
        desc.Format == ctx.frameFormat && imageWidth == ctx.imageWidth &&
        imageHeight == ctx.imageHeight) {
        return true;
    }
    ReleaseGroup(ctx);
    ctx.hasFrame = false;
    ctx.width = desc.Width;
    ctx.height = desc.Height;
    ctx.frameFormat = desc.Format;
    ctx.imageWidth = imageWidth;
    ctx.imageHeight = imageHeight;

    // A half-built group must never pass the reuse test above: on failure it is dropped whole,
    // so the next frame of the same description builds it again.
    ScopeExit dropPartial([&ctx] { ReleaseGroup(ctx); });

    const D3D11_TEXTURE2D_DESC frameDesc = TextureDesc(
        ctx.width, ctx.height, ctx.frameFormat, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
    if (FAILED(ctx.gpu->device->CreateTexture2D(&frameDesc, nullptr, &ctx.frameTexture))) {
        ctx.frameTexture = nullptr;
        LogLine(MSG_FRAME_TEXTURE_FAILED, ctx.width, ctx.height, static_cast<int>(ctx.frameFormat));
        return false;
    }
    if (FAILED(
            ctx.gpu->device->CreateShaderResourceView(ctx.frameTexture, nullptr, &ctx.frameSrv))) {
        ctx.frameSrv = nullptr;
        LogLine(MSG_SRV_FAILED);
        return false;
    }
    const D3D11_TEXTURE2D_DESC targetDesc =
        TextureDesc(ctx.imageWidth, ctx.imageHeight, DXGI_FORMAT_B8G8R8A8_UNORM,
                    D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
    if (FAILED(ctx.gpu->device->CreateTexture2D(&targetDesc, nullptr, &ctx.targetTexture))) {
        ctx.targetTexture = nullptr;
        return false;
    }
    if (FAILED(
            ctx.gpu->device->CreateRenderTargetView(ctx.targetTexture, nullptr, &ctx.targetRtv))) {
        ctx.targetRtv = nullptr;
        return false;
    }
    const D3D11_TEXTURE2D_DESC stagingDesc =
        TextureDesc(ctx.imageWidth, ctx.imageHeight, DXGI_FORMAT_B8G8R8A8_UNORM,
                    D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    if (FAILED(ctx.gpu->device->CreateTexture2D(&stagingDesc, nullptr, &ctx.stagingTexture))) {
        ctx.stagingTexture = nullptr;
        return false;
    }
    if (ctx.keepHdrOriginal) {
        // The HDR original: PQ code values in 16 bits, upright like the SDR image.
        const D3D11_TEXTURE2D_DESC hdrTargetDesc =
            TextureDesc(ctx.imageWidth, ctx.imageHeight, DXGI_FORMAT_R16G16B16A16_UNORM,
                        D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
        const D3D11_TEXTURE2D_DESC hdrStagingDesc =
            TextureDesc(ctx.imageWidth, ctx.imageHeight, DXGI_FORMAT_R16G16B16A16_UNORM,
                        D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        if (FAILED(
                ctx.gpu->device->CreateTexture2D(&hdrTargetDesc, nullptr, &ctx.hdrTargetTexture)) ||
            FAILED(ctx.gpu->device->CreateRenderTargetView(ctx.hdrTargetTexture, nullptr,
                                                           &ctx.hdrTargetRtv)) ||
            FAILED(ctx.gpu->device->CreateTexture2D(&hdrStagingDesc, nullptr,
                                                    &ctx.hdrStagingTexture))) {
            return false; // the guard drops the whole group
        }
    }
    dropPartial.release();
    LogLine(MSG_TARGETS_REBUILT, ctx.imageWidth, ctx.imageHeight, static_cast<int>(ctx.frameFormat),
            static_cast<int>(ctx.colorMode), static_cast<double>(ctx.whiteNits),
            static_cast<double>(ctx.peakNits));
    return true;
}
