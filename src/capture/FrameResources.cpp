// The frame group: the copy of the desktop image with its shader view, sized to the frame. What
// is drawn from it is sized from it too, and rebuilt when frameGeneration moves on.
#include "capture/FrameResources.h"

#include "capture/CaptureMessages.h"
#include "common/ComRelease.h"
#include "common/LogLine.h"
#include "common/ScopeExit.h"
#include "common/TextureDesc.h"

namespace {

void ReleaseGroup(CaptureContext& ctx) {
    SafeRelease(ctx.frameTexture);
    SafeRelease(ctx.frameSrv);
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
    ++ctx.frameGeneration;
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
    ++ctx.frameGeneration;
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
    dropPartial.release();
    return true;
}
