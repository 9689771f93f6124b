// One monitor's capture: its output, duplication, colour space, rotation and frame group, made
// from the device of the adapter that drives the monitor.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>
#include <string>

#include "capture/GpuDevice.h"
#include "capture/PlatformCalls.h"
#include "common/ColorMode.h"
#include "common/ToneCurve.h"
#include "display/DisplayConfig.h"

// What the user set for the 8-bit shot's tone curve; 0 where the detected value (or exposure 1)
// holds. Only the constants of that curve take them: detection keeps filling whiteNits and
// peakNits, and the HDR original and raw shots keep using those. The curve itself is no override
// of anything detected, so Any() leaves it out.
struct ToneCurveOverrides {
    float peakNits = 0.0f;
    float whiteNits = 0.0f;
    float exposure = 0.0f;
    ToneCurve curve = ToneCurve::Reinhard;
    bool Any() const { return peakNits > 0.0f || whiteNits > 0.0f || exposure > 0.0f; }
};

class CaptureSet;

// Plain record: each interface field is null or holds one reference owned by the record.
// Whoever replaces a field releases and clears it first.
struct CaptureContext {
    // The device the duplication and the frame group were made on; owned by the set of
    // devices, never by the capture.
    GpuDevice* gpu = nullptr;
    // Where a device for another adapter comes from when the monitor has moved to one; null
    // keeps the capture on its device.
    CaptureSet* devices = nullptr;
    // The factory the output was found through. DXGI answers its outputs' descriptions from what
    // was current when it was made, so it is replaced once it is no longer current.
    IDXGIFactory1* factory = nullptr;
    IDXGIOutput1* output = nullptr;
    IDXGIOutputDuplication* duplication = nullptr;
    ID3D11Texture2D* frameTexture = nullptr;
    ID3D11ShaderResourceView* frameSrv = nullptr;
    ID3D11Texture2D* targetTexture = nullptr;
    ID3D11RenderTargetView* targetRtv = nullptr;
    ID3D11Texture2D* stagingTexture = nullptr;
    // The HDR original (--hdr): its frame-sized 16-bit target and staging texture, built with
    // the frame group; null without --hdr.
    ID3D11Texture2D* hdrTargetTexture = nullptr;
    ID3D11RenderTargetView* hdrTargetRtv = nullptr;
    ID3D11Texture2D* hdrStagingTexture = nullptr;
    DXGI_FORMAT frameFormat = DXGI_FORMAT_UNKNOWN;
    std::uint32_t width = 0; // of the desktop image, as duplication hands it out
    std::uint32_t height = 0;
    // The stored image, upright: the frame's size, or height x width on a monitor turned by a
    // quarter. The target and staging textures have this size.
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    ColorMode colorMode = ColorMode::Sdr;
    float whiteNits = 200.0f;
    float peakNits = 1000.0f;
    float exposure = 1.0f;
    bool hasFrame = false;
    // Shots also keep the HDR original: the frame group then includes the hdr objects.
    bool keepHdrOriginal = false;
    // How the desktop is turned inside the duplicated image; read at every new duplication.
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_UNSPECIFIED;
    // GDI name of the captured monitor, for detecting its colour space again during the run.
    wchar_t deviceName[32] = {};
    // The display path target whose SDR white level the last detection read, so that every shot
    // can read it again with one request; found only while it answers.
    SdrWhiteTarget whiteTarget;
    // How the display objects are made again during the run.
    PlatformCalls platform;
    ToneCurveOverrides overrides;
    // Where shots go: a full path chosen with --dir, or empty for the folder under the profile.
    std::wstring shotFolder;
};

// The values the tone curve of the 8-bit shot uses: the user's where given, else the detected.
inline float CurvePeakNits(const CaptureContext& ctx) {
    return ctx.overrides.peakNits > 0.0f ? ctx.overrides.peakNits : ctx.peakNits;
}
inline float CurveWhiteNits(const CaptureContext& ctx) {
    return ctx.overrides.whiteNits > 0.0f ? ctx.overrides.whiteNits : ctx.whiteNits;
}
inline float CurveExposure(const CaptureContext& ctx) {
    return ctx.overrides.exposure > 0.0f ? ctx.overrides.exposure : ctx.exposure;
}

// True for the rotations that swap width and height of the stored image.
inline bool RotatesByQuarter(DXGI_MODE_ROTATION rotation) {
    return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
}

// Releases and clears every interface field, in the reverse order of the fields. The device is
// not the capture's to release.
void ReleaseContext(CaptureContext& ctx);
