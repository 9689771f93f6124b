// The device side of a shot: acquire, name, tone-map or copy raw, read back into CPU memory.
#include "output/ShotCapture.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/LogLine.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/OutputMessages.h"
#include "output/ShotFolderCheck.h"
#include "output/ShotName.h"
#include "output/ShotStats.h"
#include "tonemap/ToneMapRender.h"

namespace {

// Copies the image in texture (imageWidth x imageHeight, bytesPerPixel each) into out as
// tightly packed rows and unmaps it again. A failure when it cannot be mapped or the memory is not
// there (E_OUTOFMEMORY).
template <typename T>
HRESULT ReadBack(CaptureContext& ctx, ID3D11Texture2D* texture, std::uint32_t bytesPerPixel,
                 std::vector<T>& out) {
    const std::size_t rowBytes = std::size_t(ctx.imageWidth) * bytesPerPixel;
    try {
        out.resize(rowBytes * ctx.imageHeight / sizeof(T));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    D3D11_MAPPED_SUBRESOURCE data = {};
    const HRESULT hr = ctx.gpu->context->Map(texture, 0, D3D11_MAP_READ, 0, &data);
    if (FAILED(hr)) {
        out.clear();
        out.shrink_to_fit();
        return hr;
    }
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* source = static_cast<const std::uint8_t*>(data.pData);
    for (std::uint32_t y = 0; y < ctx.imageHeight; ++y) {
        std::memcpy(target + y * rowBytes, source + std::size_t(y) * data.RowPitch, rowBytes);
    }
    ctx.gpu->context->Unmap(texture, 0);
    return S_OK;
}

// The display's colour volume for the original's mDCV chunk.
HdrImageInfo DisplayInfo(const CaptureContext& ctx) {
    HdrImageInfo info;
    DXGI_OUTPUT_DESC1 desc = {};
    info.displayKnown = DescribeOutput(ctx, &desc) && desc.MaxLuminance > 0.0f;
    for (int i = 0; i < 2; ++i) {
        info.redPrimary[i] = desc.RedPrimary[i];
        info.greenPrimary[i] = desc.GreenPrimary[i];
        info.bluePrimary[i] = desc.BluePrimary[i];
        info.whitePoint[i] = desc.WhitePoint[i];
    }
    info.maxLuminance = desc.MaxLuminance;
    info.minLuminance = desc.MinLuminance;
    return info;
}

// The HDR original of the frame just drawn, or why there is none. Its failure line belongs after
// the 8-bit shot's lines, so it travels with the job.
void CaptureHdrOriginal(CaptureContext& ctx, ShotJob* job) {
    if (!IsHdrFrame(ctx)) {
        job->original = HdrOriginal::NotHdr;
        job->frameFormat = static_cast<int>(ctx.frameFormat);
        return;
    }
    LineCollector lines;
    job->original = HdrOriginal::Failed;
    if (!RenderPqEncoded(ctx)) {
        LogLine(MSG_HDR_PASS_FAILED);
    } else {
        const HRESULT hr = ReadBack(ctx, ctx.hdrStagingTexture, 8, job->pqPixels);
        if (SUCCEEDED(hr)) {
            job->original = HdrOriginal::Pq;
            job->hdrInfo = DisplayInfo(ctx);
        } else {
            LogLine(MSG_HDR_MAP_FAILED, static_cast<unsigned int>(hr));
        }
    }
    job->originalLines = std::move(lines.lines());
}

// What SDR white became in the image just drawn: the curve's value for HDR frames; 8-bit frames
// pass through.
int ToneMappedSdrWhite(const CaptureContext& ctx) {
    return IsHdrFrame(ctx)
               ? StoredSdrWhite(CurveWhiteNits(ctx), CurvePeakNits(ctx), CurveExposure(ctx))
               : 0;
}

} // namespace

std::uint64_t ExpectedShotBytes(const CaptureContext& ctx, const ShotFlags& flags) {
    const std::uint64_t pixels = std::uint64_t(ctx.imageWidth) * ctx.imageHeight;
    const bool original = flags.hdr && !flags.raw && ctx.hasFrame && IsHdrFrame(ctx);
    return pixels * 4 + (original ? pixels * 8 : 0);
}

bool CaptureShot(CaptureContext& ctx, const ShotFlags& flags, ShotJob* job) {
    // A failed acquisition has printed its reason and must not create any folder.
    if (!AcquireFrame(ctx)) {
        return false;
    }
    // The user may have moved the SDR brightness slider since the last shot.
    RefreshSdrWhite(ctx);

    // The tag says what the frame holds: an HDR desktop duplicated in 8 bits gives an SDR image.
    const ColorMode frameMode = IsHdrFrame(ctx) ? ctx.colorMode : ColorMode::Sdr;
    // A folder that cannot be made fails the shot here, with its line.
    std::wstring folder;
    if (!MakeShotFolder(ctx.shotFolder, &folder)) {
        return false;
    }
    job->path = folder + L"\\" + BuildShotFileName(ShotTime(), frameMode, flags.raw);
    job->width = ctx.imageWidth;
    job->height = ctx.imageHeight;
    job->stats = flags.stats;

    if (flags.raw) {
        D3D11_TEXTURE2D_DESC desc = {};
        ctx.frameTexture->GetDesc(&desc);
        if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
            LogLine(MSG_RAW_NEEDS_BGRA8, static_cast<int>(desc.Format));
            return false;
        }
        if (ctx.rotation == DXGI_MODE_ROTATION_UNSPECIFIED ||
            ctx.rotation == DXGI_MODE_ROTATION_IDENTITY) {
            // The raw shot's own staging copy, for this read-back only.
            ComTemp<ID3D11Texture2D> rawCopy;
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            if (FAILED(ctx.gpu->device->CreateTexture2D(&desc, nullptr, rawCopy.put()))) {
                return false;
            }
            ctx.gpu->context->CopyResource(rawCopy.get(), ctx.frameTexture);
            return SUCCEEDED(ReadBack(ctx, rawCopy.get(), 4, job->pixels));
        }
        // A copy cannot turn the image: a draw that keeps every byte turns it upright.
        return RenderRawUpright(ctx) &&
               SUCCEEDED(ReadBack(ctx, ctx.stagingTexture, 4, job->pixels));
    }

    if (!RenderToneMapped(ctx)) {
        return false;
    }
    job->storedSdrWhite = ToneMappedSdrWhite(ctx);
    if (FAILED(ReadBack(ctx, ctx.stagingTexture, 4, job->pixels))) {
        LogLine(MSG_MAP_STAGING_FAILED);
        return false;
    }
    if (flags.hdr) {
        CaptureHdrOriginal(ctx, job);
    }
    return true;
}
