// Colour-space detection from DXGI_OUTPUT_DESC1, and the SDR white from the display
// configuration ("SDR content brightness" in the Windows settings).
#include "display/ColorSpace.h"

#include <dxgi1_6.h>

#include <iterator>
#include <utility>
#include <vector>

#include "app/LogLine.h"
#include "common/ComRelease.h"
#include "common/NumberText.h"
#include "display/DeviceName.h"
#include "display/DisplayMessages.h"
#include "display/SdrWhite.h"

namespace {

constexpr float kDefaultPeakNits = 1000.0f;

ColorMode ModeOf(DXGI_COLOR_SPACE_TYPE colorSpace) {
    switch (colorSpace) {
    case DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020:
        return ColorMode::Pq;
    case DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709:
        return ColorMode::ScRgb;
    default:
        return ColorMode::Sdr;
    }
}

// Lists the active paths; the list can change between the two calls, so a short retry.
bool ReadActivePaths(const DisplayConfigApi& api, std::vector<DISPLAYCONFIG_PATH_INFO>& paths) {
    for (int tries = 0; tries < 3; ++tries) {
        UINT32 pathCount = 0;
        UINT32 modeCount = 0;
        if (api.getBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
            return false;
        }
        paths.assign(pathCount, DISPLAYCONFIG_PATH_INFO{});
        std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount, DISPLAYCONFIG_MODE_INFO{});
        const LONG result = api.queryConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(),
                                            &modeCount, modes.data());
        if (result == ERROR_SUCCESS) {
            paths.resize(pathCount);
            return true;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
    }
    return false;
}

bool SourceIsNamed(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                   const wchar_t* deviceName) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (api.getDeviceInfo(&source.header) != ERROR_SUCCESS) {
        return false;
    }
    constexpr std::size_t kUnits = sizeof(source.viewGdiDeviceName) / sizeof(wchar_t);
    source.viewGdiDeviceName[kUnits - 1] = L'\0';
    return SameDeviceName(source.viewGdiDeviceName, deviceName);
}

std::function<float(const wchar_t*)>& WhiteQueryForTesting() {
    static std::function<float(const wchar_t*)> query;
    return query;
}

const DisplayConfigApi& DisplayConfigOf(const CaptureContext& ctx) {
    static const DisplayConfigApi system = SystemDisplayConfig();
    return ctx.platform.displayConfig.getDeviceInfo ? ctx.platform.displayConfig : system;
}

// The full lookup for the captured monitor, remembering the target it asked.
bool ReadWhiteOf(CaptureContext& ctx, float* nits) {
    const auto& query = WhiteQueryForTesting();
    if (query) {
        ctx.whiteTarget.found = false;
        *nits = query(ctx.deviceName);
        return true;
    }
    const bool read =
        ReadSdrWhiteNits(ctx.deviceName, DisplayConfigOf(ctx), &ctx.whiteTarget, nits);
    ctx.whiteTarget.found = read && ctx.whiteTarget.found;
    return read;
}

// At a shot: the remembered target if there is one. A target that no longer answers may belong
// to a changed display path, so the next read looks it up afresh.
bool ReadWhiteAgain(CaptureContext& ctx, float* nits) {
    if (WhiteQueryForTesting() || !ctx.whiteTarget.found) {
        return ReadWhiteOf(ctx, nits);
    }
    if (!ReadSdrWhiteNitsAt(ctx.whiteTarget, DisplayConfigOf(ctx), nits)) {
        ctx.whiteTarget.found = false;
        return false;
    }
    return true;
}

void SetSdrDefaults(CaptureContext& ctx) {
    ctx.colorMode = ColorMode::Sdr;
    ctx.whiteNits = kDefaultSdrWhiteNits;
    ctx.peakNits = kDefaultPeakNits;
}

// Mode and peak from a description that was read; the white from queryWhite in the HDR modes,
// where false keeps the white there was.
void ApplyDescription(CaptureContext& ctx, const DXGI_OUTPUT_DESC1& desc,
                      const std::function<bool(float* nits)>& queryWhite) {
    const ColorMode mode = ModeOf(desc.ColorSpace);
    if (mode == ColorMode::Sdr) {
        SetSdrDefaults(ctx);
        return;
    }
    ctx.colorMode = mode;
    // Written so that NaN, like zero and negatives, takes the default.
    ctx.peakNits = desc.MaxLuminance > 0.0f ? desc.MaxLuminance : kDefaultPeakNits;
    float white = 0.0f;
    if (queryWhite(&white)) {
        ctx.whiteNits = white;
    }
}

// Start-up: the SDR defaults unless the output describes an HDR mode.
void ReadDescription(CaptureContext& ctx, const std::function<bool(float* nits)>& queryWhite) {
    SetSdrDefaults(ctx);
    DXGI_OUTPUT_DESC1 desc = {};
    if (DescribeOutput(ctx, &desc)) {
        ApplyDescription(ctx, desc, queryWhite);
    }
}

} // namespace

// The detected values, then, when the user set any of them, what the tone curve uses.
void PrintColorSpace(const CaptureContext& ctx) {
    LogLine(MSG_COLOR_SPACE, static_cast<int>(ctx.colorMode), static_cast<double>(ctx.whiteNits),
            static_cast<double>(ctx.peakNits));
    if (ctx.overrides.Any()) {
        // As given: --peak 600.5 is shown as 600.5, which is what the curve uses.
        LogLine(MSG_TONE_OVERRIDES, ShortestNumberText(CurvePeakNits(ctx)).c_str(),
                ShortestNumberText(CurveWhiteNits(ctx)).c_str(),
                ShortestNumberText(CurveExposure(ctx)).c_str());
    }
}

bool DescribeOutput(const CaptureContext& ctx, DXGI_OUTPUT_DESC1* desc) {
    *desc = DXGI_OUTPUT_DESC1{};
    ComTemp<IDXGIOutput6> output6;
    return ctx.output != nullptr &&
           SUCCEEDED(ctx.output->QueryInterface(__uuidof(IDXGIOutput6), output6.putVoid())) &&
           SUCCEEDED(output6->GetDesc1(desc));
}

void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName,
                      const std::function<float(const wchar_t* deviceName)>& queryWhite) {
    ReadDescription(ctx, [&](float* nits) {
        *nits = queryWhite(deviceName);
        return true;
    });
    PrintColorSpace(ctx);
}

void ReadColorSpace(CaptureContext& ctx, const wchar_t* deviceName) {
    // Kept for detecting again during the run; the name fits, as it came from a GDI buffer.
    lstrcpynW(ctx.deviceName, deviceName, static_cast<int>(std::size(ctx.deviceName)));
    ReadDescription(ctx, [&ctx](float* nits) { return ReadWhiteOf(ctx, nits); });
}

void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName) {
    ReadColorSpace(ctx, deviceName);
    PrintColorSpace(ctx);
}

void RedetectColorSpace(CaptureContext& ctx) {
    const ColorMode mode = ctx.colorMode;
    const float white = ctx.whiteNits;
    const float peak = ctx.peakNits;
    ComTemp<IDXGIOutput6> output6;
    if (ctx.output == nullptr ||
        FAILED(ctx.output->QueryInterface(__uuidof(IDXGIOutput6), output6.putVoid()))) {
        // A system without IDXGIOutput6 has no HDR desktop to describe.
        SetSdrDefaults(ctx);
    } else {
        DXGI_OUTPUT_DESC1 desc = {};
        const HRESULT hr = output6->GetDesc1(&desc);
        if (FAILED(hr)) {
            // The SDR defaults would be a guess; the last mode found is the better one.
            LogLine(MSG_REDETECT_FAILED, static_cast<unsigned>(hr));
            return;
        }
        ApplyDescription(ctx, desc, [&ctx](float* nits) { return ReadWhiteOf(ctx, nits); });
    }
    if (ctx.colorMode != mode || ctx.whiteNits != white || ctx.peakNits != peak) {
        PrintColorSpace(ctx);
    }
}

void RefreshSdrWhite(CaptureContext& ctx) {
    if (ctx.colorMode == ColorMode::Sdr) {
        return;
    }
    float white = 0.0f;
    if (ReadWhiteAgain(ctx, &white) && white != ctx.whiteNits) {
        ctx.whiteNits = white;
        PrintColorSpace(ctx);
    }
}

void SetSdrWhiteQueryForTesting(std::function<float(const wchar_t* deviceName)> query) {
    WhiteQueryForTesting() = std::move(query);
}

DisplayConfigApi SystemDisplayConfig() {
    DisplayConfigApi api;
    api.getBufferSizes = [](UINT32 flags, UINT32* pathCount, UINT32* modeCount) {
        return GetDisplayConfigBufferSizes(flags, pathCount, modeCount);
    };
    api.queryConfig = [](UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                         UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes) {
        return QueryDisplayConfig(flags, pathCount, paths, modeCount, modes, nullptr);
    };
    api.getDeviceInfo = [](DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
        return DisplayConfigGetDeviceInfo(request);
    };
    return api;
}

float QuerySdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api) {
    SdrWhiteTarget target;
    return QuerySdrWhiteNits(deviceName, api, &target);
}

bool ReadSdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api, float* nits) {
    DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
    white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
    white.header.size = sizeof(white);
    white.header.adapterId = target.adapterId;
    white.header.id = target.id;
    if (!target.found || api.getDeviceInfo(&white.header) != ERROR_SUCCESS ||
        white.SDRWhiteLevel == 0) {
        return false;
    }
    *nits = SdrWhiteNitsFromLevel(static_cast<long long>(white.SDRWhiteLevel));
    return true;
}

float QuerySdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api) {
    float nits = kDefaultSdrWhiteNits;
    ReadSdrWhiteNitsAt(target, api, &nits);
    return nits;
}

bool ReadSdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                      SdrWhiteTarget* target, float* nits) {
    *target = SdrWhiteTarget{};
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    if (!ReadActivePaths(api, paths)) {
        return false;
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        if (!SourceIsNamed(api, path, deviceName)) {
            continue;
        }
        // The white level belongs to the monitor, that is, to the path's target.
        target->adapterId = path.targetInfo.adapterId;
        target->id = path.targetInfo.id;
        target->found = true;
        return ReadSdrWhiteNitsAt(*target, api, nits);
    }
    return false;
}

float QuerySdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                        SdrWhiteTarget* target) {
    float nits = kDefaultSdrWhiteNits;
    ReadSdrWhiteNits(deviceName, api, target, &nits);
    return nits;
}

float QuerySdrWhiteNits(const wchar_t* deviceName) {
    return QuerySdrWhiteNits(deviceName, SystemDisplayConfig());
}
