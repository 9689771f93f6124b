// The shot command: acquire, name, tone-map or copy raw, read back, write, echo, measure.
#include "output/TakeShot.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/LogLine.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/HdrLightLevels.h"
#include "output/HdrPngWriter.h"
#include "output/OutputMessages.h"
#include "output/PngWriter.h"
#include "output/ShotFile.h"
#include "output/ShotName.h"
#include "output/ShotStats.h"
#include "tonemap/ToneMapRender.h"

namespace {

// Maps texture, hands its pixels to the PNG writer and unmaps it, whatever the writer said.
// mapped is false when the texture could not be mapped; nothing was written then.
bool WriteMappedTexture(CaptureContext& ctx, ID3D11Texture2D* texture, const std::wstring& path,
                        std::wstring* writtenPath, bool* mapped) {
    D3D11_MAPPED_SUBRESOURCE data = {};
    *mapped = SUCCEEDED(ctx.gpu->context->Map(texture, 0, D3D11_MAP_READ, 0, &data));
    if (!*mapped) {
        return false;
    }
    const bool written = WritePng(static_cast<const std::uint8_t*>(data.pData), data.RowPitch,
                                  ctx.imageWidth, ctx.imageHeight, path, writtenPath);
    ctx.gpu->context->Unmap(texture, 0);
    return written;
}

// Measures the image just written; a texture that cannot be mapped gives no line.
void PrintStats(CaptureContext& ctx, ID3D11Texture2D* texture) {
    D3D11_MAPPED_SUBRESOURCE data = {};
    if (FAILED(ctx.gpu->context->Map(texture, 0, D3D11_MAP_READ, 0, &data))) {
        return;
    }
    const ShotStats stats = ComputeShotStats(static_cast<const std::uint8_t*>(data.pData),
                                             data.RowPitch, ctx.imageWidth, ctx.imageHeight);
    ctx.gpu->context->Unmap(texture, 0);
    LogLine(MSG_SHOT_STATS, stats.mean, stats.peak);
}

// What the HDR original's chunks say: the display's colour volume and the image's light levels.
HdrImageInfo HdrInfoFor(const CaptureContext& ctx, const HdrLightLevels& levels) {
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
    info.maxCllNits = levels.maxCllNits;
    info.maxFallNits = levels.maxFallNits;
    return info;
}

// The HDR original of the frame just stored as sdrPath; true when it was written and echoed, or
// when the frame has none (which says so).
bool WriteHdrOriginal(CaptureContext& ctx, const std::wstring& sdrPath) {
    if (!IsHdrFrame(ctx)) {
        LogLine(MSG_HDR_FRAME_NOT_HDR, static_cast<int>(ctx.frameFormat));
        return true;
    }
    if (!RenderPqEncoded(ctx)) {
        return false;
    }
    D3D11_MAPPED_SUBRESOURCE data = {};
    if (FAILED(ctx.gpu->context->Map(ctx.hdrStagingTexture, 0, D3D11_MAP_READ, 0, &data))) {
        LogLine(MSG_MAP_STAGING_FAILED);
        return false;
    }
    const auto* pixels = static_cast<const std::uint16_t*>(data.pData);
    const HdrLightLevels levels =
        ComputeHdrLightLevels(pixels, data.RowPitch, ctx.imageWidth, ctx.imageHeight);
    std::wstring writtenPath;
    const bool written =
        WriteHdrPng(pixels, data.RowPitch, ctx.imageWidth, ctx.imageHeight,
                    HdrOriginalPath(sdrPath), HdrInfoFor(ctx, levels), &writtenPath);
    ctx.gpu->context->Unmap(ctx.hdrStagingTexture, 0);
    if (written) {
        LogLine(MSG_SHOT_WRITTEN, ShotPathToUtf8(writtenPath).c_str());
    }
    return written;
}

} // namespace

std::wstring HdrOriginalPath(const std::wstring& sdrPath) {
    return WithSuffixBeforePng(sdrPath, L"_PQ");
}

std::string ShotPathToUtf8(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

bool TakeShot(CaptureContext& ctx, bool printStats, bool raw, bool hdr) {
    // A failed acquisition has printed its reason and must not create any folder.
    if (!AcquireFrame(ctx)) {
        return false;
    }
    // The user may have moved the SDR brightness slider since the last shot.
    RefreshSdrWhite(ctx);

    SYSTEMTIME now = {};
    GetLocalTime(&now);
    const std::wstring name = BuildShotFileName(now, ctx.colorMode, raw);
    const std::wstring path = GetShotFolder() + L"\\" + name;

    // The raw shot's own staging copy; it lives until the statistics have read it.
    ComTemp<ID3D11Texture2D> rawCopy;
    ID3D11Texture2D* source = nullptr;
    std::wstring writtenPath;
    bool mapped = false;
    bool written = false;

    if (raw) {
        D3D11_TEXTURE2D_DESC desc = {};
        ctx.frameTexture->GetDesc(&desc);
        if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
            LogLine(MSG_RAW_NEEDS_BGRA8, static_cast<int>(desc.Format));
            return false;
        }
        if (ctx.rotation == DXGI_MODE_ROTATION_UNSPECIFIED ||
            ctx.rotation == DXGI_MODE_ROTATION_IDENTITY) {
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            if (FAILED(ctx.gpu->device->CreateTexture2D(&desc, nullptr, rawCopy.put()))) {
                return false;
            }
            ctx.gpu->context->CopyResource(rawCopy.get(), ctx.frameTexture);
            source = rawCopy.get();
        } else {
            // A copy cannot turn the image: a draw that keeps every byte turns it upright.
            if (!RenderRawUpright(ctx)) {
                return false;
            }
            source = ctx.stagingTexture;
        }
        written = WriteMappedTexture(ctx, source, path, &writtenPath, &mapped);
    } else {
        if (!RenderToneMapped(ctx)) {
            return false;
        }
        source = ctx.stagingTexture;
        written = WriteMappedTexture(ctx, source, path, &writtenPath, &mapped);
        if (!mapped) {
            LogLine(MSG_MAP_STAGING_FAILED);
        }
    }
    // The PNG writer has printed its own reason, where it has one.
    if (!written) {
        return false;
    }

    LogLine(MSG_SHOT_WRITTEN, ShotPathToUtf8(writtenPath).c_str());
    if (printStats) {
        PrintStats(ctx, source);
    }
    // Raw shots are 8-bit frames: they have no HDR original.
    if (hdr && !raw) {
        return WriteHdrOriginal(ctx, writtenPath);
    }
    return true;
}
