// The device side of a shot: acquire, name, tone-map or copy raw, read back into CPU memory.
#include "output/ShotCapture.h"

#include <windows.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/LogLine.h"
#include "capture/DisplayRefresh.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/GainMap.h"
#include "output/GameFolder.h"
#include "output/OutputMessages.h"
#include "output/ShotClipboard.h"
#include "output/ShotFolderCheck.h"
#include "output/ShotName.h"
#include "output/ShotStats.h"
#include "output/ShotWrite.h"
#include "tonemap/ToneMapRender.h"

namespace {

// Copies the image in texture (width x height, bytesPerPixel each) into out as tightly packed
// rows and unmaps it again. A failure when it cannot be mapped or the memory is not there
// (E_OUTOFMEMORY).
template <typename T>
HRESULT ReadBack(const CaptureContext& ctx, ID3D11Texture2D* texture, std::uint32_t width,
                 std::uint32_t height, std::uint32_t bytesPerPixel, std::vector<T>& out) {
    const std::size_t rowValues = std::size_t(width) * bytesPerPixel / sizeof(T);
    out.clear();
    try {
        out.reserve(rowValues * height);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    D3D11_MAPPED_SUBRESOURCE data = {};
    const HRESULT hr = ctx.gpu->context->Map(texture, 0, D3D11_MAP_READ, 0, &data);
    if (FAILED(hr)) {
        out.shrink_to_fit();
        return hr;
    }
    // Appended row by row into the room reserved: one pass over the pixels, none zeroing them
    // first. Mapped rows start aligned, and a pitch is a whole number of pixels.
    const auto* source = static_cast<const std::uint8_t*>(data.pData);
    for (std::uint32_t y = 0; y < height; ++y) {
        const T* row = reinterpret_cast<const T*>(source + std::size_t(y) * data.RowPitch);
        out.insert(out.end(), row, row + rowValues);
    }
    ctx.gpu->context->Unmap(texture, 0);
    return S_OK;
}

// The same for an image of the frame's size.
template <typename T>
HRESULT ReadBack(const CaptureContext& ctx, ID3D11Texture2D* texture, std::uint32_t bytesPerPixel,
                 std::vector<T>& out) {
    return ReadBack(ctx, texture, ctx.imageWidth, ctx.imageHeight, bytesPerPixel, out);
}

// The display's colour volume for the original's mDCV chunk.
HdrImageInfo DisplayInfo(const CaptureContext& ctx) {
    HdrImageInfo info;
    DXGI_OUTPUT_DESC1 desc = {};
    info.displayKnown = DescribeOutput(ctx.output, &desc) && desc.MaxLuminance > 0.0f;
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

// What one shot draws with: the device's pipelines and the capture's targets.
struct Drawing {
    ID3D11DeviceContext* dc;
    const ToneMapPipelines& pipelines;
    const ShotTargets& targets;
};

// The constants of the frame held, with the detected values (raw shots, the HDR original) or the
// tone curve's.
ToneMapConstants ConstantsFor(const CaptureContext& ctx, float mode, const ToneCurveValues& curve) {
    return MakeConstants(curve.whiteNits, curve.peakNits, curve.exposure, mode, ctx.rotation,
                         curve.curve);
}

ToneCurveValues DetectedValues(const CaptureContext& ctx) {
    return CurveValuesOf(ToneCurveOverrides{}, ctx.display.whiteNits, ctx.display.peakNits);
}

bool FrameIsHdr(const CaptureContext& ctx) {
    return IsHdrFrame(ctx.frameFormat, ctx.display.colorMode);
}

float FrameMode(const CaptureContext& ctx) {
    return ShaderModeFor(ctx.frameFormat, ctx.display.colorMode);
}

// The HDR original of the frame just drawn, or why there is none. Its failure line belongs after
// the 8-bit shot's lines, so it travels with the job.
void CaptureHdrOriginal(const CaptureContext& ctx, const Drawing& drawing, ShotJob* job) {
    if (!FrameIsHdr(ctx)) {
        job->original = HdrOriginal::NotHdr;
        job->frameFormat = static_cast<int>(ctx.frameFormat);
        return;
    }
    LineCollector lines;
    job->original = HdrOriginal::Failed;
    // The original keeps absolute luminance: no override reaches it.
    if (!DrawPqEncoded(drawing.dc, drawing.pipelines, ctx.frameSrv,
                       ConstantsFor(ctx, FrameMode(ctx), DetectedValues(ctx)),
                       HdrTarget(drawing.targets))) {
        LogLine(MSG_HDR_PASS_FAILED);
    } else {
        const HRESULT hr = ReadBack(ctx, drawing.targets.hdrStagingTexture, 8, job->pqPixels);
        if (SUCCEEDED(hr)) {
            job->original = HdrOriginal::Pq;
            job->hdrInfo = DisplayInfo(ctx);
        } else {
            LogLine(MSG_HDR_MAP_FAILED, static_cast<unsigned int>(hr));
        }
    }
    job->originalLines = std::move(lines.lines());
}

// --jpeg on an HDR frame: the gain map's light comes with the 8-bit image, as codes in its alpha.
// With --hdr the original's PQ image serves when it is there; the codes keep the map when its
// pass fails.
bool LightInAlpha(const CaptureContext& ctx, const ShotFlags& flags) {
    return flags.jpeg && !flags.raw && FrameIsHdr(ctx);
}

} // namespace

std::uint64_t ExpectedShotBytes(const CaptureContext& ctx, const ShotFlags& flags) {
    const std::uint64_t pixels = std::uint64_t(ctx.imageWidth) * ctx.imageHeight;
    const bool hdr = !flags.raw && ctx.hasFrame && FrameIsHdr(ctx);
    const bool original = hdr && flags.hdr;
    return pixels * 4 + (original ? pixels * 8 : 0) +
           ShotWriteBytes(ctx.imageWidth, ctx.imageHeight, original, false, flags.jpeg);
}

namespace {

bool CaptureOnce(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
                 const ShotFlags& flags, ShotJob* job,
                 const std::function<void(std::uint64_t)>& reserve) {
    // A failed acquisition has printed its reason and must not create any folder.
    if (!AcquireFrame(ctx)) {
        return false;
    }
    // The targets are sized from the frame group and rebuilt with it; failing to make them ends
    // the shot without a line.
    const ToneMapPipelines* pipelines = renderer.PipelinesOf(*ctx.gpu);
    bool rebuilt = false;
    const ShotTargets* targets =
        pipelines != nullptr ? renderer.TargetsFor(ctx, &rebuilt) : nullptr;
    if (targets == nullptr) {
        return false;
    }
    if (rebuilt) {
        LogLine(MSG_TARGETS_REBUILT, ctx.imageWidth, ctx.imageHeight,
                static_cast<int>(ctx.frameFormat), static_cast<int>(ctx.display.colorMode),
                static_cast<double>(ctx.display.whiteNits),
                static_cast<double>(ctx.display.peakNits));
    }
    // The user may have moved the SDR brightness slider since the last shot.
    RefreshSdrWhite(ctx);
    const Drawing drawing = {ctx.gpu->context, *pipelines, *targets};

    // The tag says what the frame holds: an HDR desktop duplicated in 8 bits gives an SDR image.
    const ColorMode frameMode = FrameIsHdr(ctx) ? ctx.display.colorMode : ColorMode::Sdr;
    // A folder that cannot be made fails the shot here, with its line.
    std::wstring folder;
    if (!MakeShotFolder(settings.byGame ? GameShotFolder(settings.shotFolder) : settings.shotFolder,
                        &folder)) {
        return false;
    }
    job->path = folder + L"\\" + BuildShotFileName(ShotTime(), frameMode, flags.raw);
    if (flags.jpeg) {
        job->path = AsJpegName(job->path);
        job->jpeg = true;
        job->jpegQuality = settings.jpegQuality;
    }
    job->width = ctx.imageWidth;
    job->height = ctx.imageHeight;
    job->stats = flags.stats;
    job->clip = settings.clip;
    job->clipOrder = settings.clip ? NextClipboardOrder() : 0;
    job->playSound = settings.playSound;
    // The guess before the press was the last frame's; this is the frame taken, whose size or
    // HDR mode may be new.
    if (reserve) {
        reserve(ExpectedShotBytes(ctx, flags) +
                (settings.clip ? ShotClipBytes(ctx.imageWidth, ctx.imageHeight) : 0));
    }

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
        return DrawToneMapped(drawing.dc, drawing.pipelines, ctx.frameSrv,
                              ConstantsFor(ctx, kRawShaderMode, DetectedValues(ctx)),
                              SdrTarget(drawing.targets)) &&
               SUCCEEDED(ReadBack(ctx, drawing.targets.stagingTexture, 4, job->pixels));
    }

    // SDR frames pass through: only an HDR frame meets the user's curve.
    const ToneCurveValues curve =
        FrameIsHdr(ctx)
            ? CurveValuesOf(settings.overrides, ctx.display.whiteNits, ctx.display.peakNits)
            : DetectedValues(ctx);
    // A JPEG's gain map takes its light from this same draw: no pass or read-back of its own.
    job->lightInAlpha = LightInAlpha(ctx, flags);
    const ToneMapConstants plain = ConstantsFor(ctx, FrameMode(ctx), curve);
    const ToneMapConstants constants =
        job->lightInAlpha ? WithLightCode(plain, kGainMapOffset) : plain;
    if (!DrawToneMapped(drawing.dc, drawing.pipelines, ctx.frameSrv, constants,
                        SdrTarget(drawing.targets))) {
        return false;
    }
    // What SDR white became in the image just drawn: the curve's value for HDR frames; 8-bit
    // frames pass through.
    job->storedSdrWhite = FrameIsHdr(ctx) ? StoredSdrWhite(curve.whiteNits, curve.peakNits,
                                                           curve.exposure, curve.curve)
                                          : 0;
    if (FAILED(ReadBack(ctx, drawing.targets.stagingTexture, 4, job->pixels))) {
        LogLine(MSG_MAP_STAGING_FAILED);
        return false;
    }
    if (flags.hdr) {
        CaptureHdrOriginal(ctx, drawing, job);
        // A device lost during the original's pass takes the press again, as in the 8-bit draw:
        // its line is said now, before the loss's.
        if (job->original == HdrOriginal::Failed && FAILED(DeviceLossOf(*ctx.gpu))) {
            LogLines(job->originalLines);
            job->originalLines.clear();
            return false;
        }
    }
    if (job->lightInAlpha) {
        job->gainWhiteNits = curve.whiteNits;
        job->gainPeakNits = curve.peakNits;
    }
    return true;
}

} // namespace

bool CaptureShot(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
                 const ShotFlags& flags, ShotJob* job,
                 const std::function<void(std::uint64_t)>& reserve) {
    if (CaptureOnce(ctx, renderer, settings, flags, job, reserve)) {
        return true;
    }
    // A device lost while the frame was drawn or read back: the next acquisition replaces it,
    // and the press is taken once more on the new device.
    return ctx.gpu != nullptr && FAILED(DeviceLossOf(*ctx.gpu)) &&
           CaptureOnce(ctx, renderer, settings, flags, job, reserve);
}

PressName NameAtPress(const CaptureContext& ctx, const RunSettings& settings,
                      const ShotFlags& flags) {
    // Before the first frame, the display's mode says what the frame will be.
    const bool hdr = ctx.frameFormat != DXGI_FORMAT_UNKNOWN
                         ? FrameIsHdr(ctx)
                         : ctx.display.colorMode != ColorMode::Sdr;
    const std::wstring folder =
        ShotFolderPath(settings.byGame ? GameShotFolder(settings.shotFolder) : settings.shotFolder);
    PressName name;
    name.path =
        folder + L"\\" +
        BuildShotFileName(ShotTime(), hdr ? ctx.display.colorMode : ColorMode::Sdr, flags.raw);
    name.partnerSuffix = flags.hdr && !flags.raw && hdr ? kHdrOriginalSuffix : L"";
    return name;
}
