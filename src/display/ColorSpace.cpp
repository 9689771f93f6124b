// Colour-space detection from DXGI_OUTPUT_DESC1, and the SDR white from the display
// configuration ("SDR content brightness" in the Windows settings).
#include "display/ColorSpace.h"

#include <dxgi1_6.h>

#include <iterator>
#include <utility>
#include <vector>

#include "app/LogLine.h"
#include "common/ComRelease.h"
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

// The full lookup for the captured monitor, remembering the target it asked.
float QueryWhiteOf(CaptureContext& ctx) {
    const auto& query = WhiteQueryForTesting();
    if (query) {
        ctx.whiteTargetFound = false;
        return query(ctx.deviceName);
    }
    SdrWhiteTarget target;
    const float nits = QuerySdrWhiteNits(ctx.deviceName, SystemDisplayConfig(), &target);
    ctx.whiteAdapterId = target.adapterId;
    ctx.whiteTargetId = target.id;
    ctx.whiteTargetFound = target.found;
    return nits;
}

// At a shot: the remembered target if there is one. A changed display path comes with an
// access loss, whose re-detection finds the new target.
float QueryWhiteAgain(CaptureContext& ctx) {
    if (WhiteQueryForTesting() || !ctx.whiteTargetFound) {
        return QueryWhiteOf(ctx);
    }
    SdrWhiteTarget target;
    target.adapterId = ctx.whiteAdapterId;
    target.id = ctx.whiteTargetId;
    target.found = true;
    return QuerySdrWhiteNitsAt(target, SystemDisplayConfig());
}

// Sets mode, white and peak from the output's description, starting from the defaults.
void ReadDescription(CaptureContext& ctx, const wchar_t* deviceName,
                     const std::function<float(const wchar_t* deviceName)>& queryWhite) {
    ctx.colorMode = ColorMode::Sdr;
    ctx.whiteNits = kDefaultSdrWhiteNits;
    ctx.peakNits = kDefaultPeakNits;
    DXGI_OUTPUT_DESC1 desc = {};
    if (DescribeOutput(ctx, &desc)) {
        const ColorMode mode = ModeOf(desc.ColorSpace);
        if (mode != ColorMode::Sdr) {
            ctx.colorMode = mode;
            // Written so that NaN, like zero and negatives, takes the default.
            ctx.peakNits = desc.MaxLuminance > 0.0f ? desc.MaxLuminance : kDefaultPeakNits;
            ctx.whiteNits = queryWhite(deviceName);
        }
    }
}

} // namespace

void PrintColorSpace(const CaptureContext& ctx) {
    LogLine(MSG_COLOR_SPACE, static_cast<int>(ctx.colorMode), static_cast<double>(ctx.whiteNits),
            static_cast<double>(ctx.peakNits));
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
    ReadDescription(ctx, deviceName, queryWhite);
    PrintColorSpace(ctx);
}

void ReadColorSpace(CaptureContext& ctx, const wchar_t* deviceName) {
    // Kept for detecting again during the run; the name fits, as it came from a GDI buffer.
    lstrcpynW(ctx.deviceName, deviceName, static_cast<int>(std::size(ctx.deviceName)));
    ReadDescription(ctx, deviceName, [&ctx](const wchar_t*) { return QueryWhiteOf(ctx); });
}

void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName) {
    ReadColorSpace(ctx, deviceName);
    PrintColorSpace(ctx);
}

void RedetectColorSpace(CaptureContext& ctx) {
    const ColorMode mode = ctx.colorMode;
    const float white = ctx.whiteNits;
    const float peak = ctx.peakNits;
    ReadDescription(ctx, ctx.deviceName, [&ctx](const wchar_t*) { return QueryWhiteOf(ctx); });
    if (ctx.colorMode != mode || ctx.whiteNits != white || ctx.peakNits != peak) {
        PrintColorSpace(ctx);
    }
}

void RefreshSdrWhite(CaptureContext& ctx) {
    if (ctx.colorMode == ColorMode::Sdr) {
        return;
    }
    const float white = QueryWhiteAgain(ctx);
    if (white != ctx.whiteNits) {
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

float QuerySdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api) {
    DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
    white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
    white.header.size = sizeof(white);
    white.header.adapterId = target.adapterId;
    white.header.id = target.id;
    if (!target.found || api.getDeviceInfo(&white.header) != ERROR_SUCCESS) {
        return kDefaultSdrWhiteNits;
    }
    return SdrWhiteNitsFromLevel(static_cast<long long>(white.SDRWhiteLevel));
}

float QuerySdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                        SdrWhiteTarget* target) {
    *target = SdrWhiteTarget{};
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    if (!ReadActivePaths(api, paths)) {
        return kDefaultSdrWhiteNits;
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        if (!SourceIsNamed(api, path, deviceName)) {
            continue;
        }
        // The white level belongs to the monitor, that is, to the path's target.
        target->adapterId = path.targetInfo.adapterId;
        target->id = path.targetInfo.id;
        target->found = true;
        return QuerySdrWhiteNitsAt(*target, api);
    }
    return kDefaultSdrWhiteNits;
}

float QuerySdrWhiteNits(const wchar_t* deviceName) {
    return QuerySdrWhiteNits(deviceName, SystemDisplayConfig());
}
