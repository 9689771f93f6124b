// Colour-space detection from DXGI_OUTPUT_DESC1, and the SDR white from the display
// configuration ("SDR content brightness" in the Windows settings).
#include "display/ColorSpace.h"

#include <dxgi1_6.h>

#include <iterator>
#include <utility>
#include <vector>

#include "common/LogLine.h"
#include "common/ComRelease.h"
#include "display/DeviceName.h"
#include "display/DisplayMessages.h"
#include "display/SdrWhite.h"

namespace {

// Stands in when the output reports a MaxLuminance that is not a positive number.
constexpr float kDefaultPeakNits = 1000.0f;

// Any colour space other than the two named ones counts as SDR, and ApplyDescription then reads
// neither peak nor white.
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

// A name that cannot be read counts as no match, so a search over the paths moves on to the next
// one.
bool SourceIsNamed(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                   const wchar_t* deviceName) {
    wchar_t name[32] = {};
    return ReadSourceName(api, path, name) && SameDeviceName(name, deviceName);
}

// Empty unless a test sets it. No lock guards it, so it must be set while no other thread reads
// the white.
std::function<float(const wchar_t*)>& WhiteQueryForTesting() {
    static std::function<float(const wchar_t*)> query;
    return query;
}

// The full lookup by name, remembering the target it asked.
bool ReadWhiteOf(const wchar_t* deviceName, const DisplayConfigApi& api, SdrWhiteTarget* target,
                 float* nits) {
    const auto& query = WhiteQueryForTesting();
    if (query) {
        *target = SdrWhiteTarget{};
        *nits = query(deviceName);
        return true;
    }
    const bool read = ReadSdrWhiteNits(deviceName, api, target, nits);
    // ReadSdrWhiteNits leaves found set when the path matched but its white could not be read.
    // Clearing it here makes the next ReadSdrWhiteAgain search by name instead of asking that
    // target directly.
    target->found = read && target->found;
    return read;
}

// Mode and peak from a description that was read; in the HDR modes the white from the display
// configuration, where a failed read keeps the white there was.
DisplayDescription ApplyDescription(const DXGI_OUTPUT_DESC1& desc, const wchar_t* deviceName,
                                    const DisplayConfigApi& api, const DisplayDescription& last) {
    const ColorMode mode = ModeOf(desc.ColorSpace);
    // SDR drops everything remembered, white and target included, so a later return to HDR starts
    // from whatever the defaults are.
    if (mode == ColorMode::Sdr) {
        return DisplayDescription{};
    }
    // Starting from last is what keeps the old whiteNits if the read below fails; mode, peak and
    // whiteTarget are replaced either way.
    DisplayDescription display = last;
    display.colorMode = mode;
    // Written so that NaN, like zero and negatives, takes the default.
    display.peakNits = desc.MaxLuminance > 0.0f ? desc.MaxLuminance : kDefaultPeakNits;
    float white = 0.0f;
    if (ReadWhiteOf(deviceName, api, &display.whiteTarget, &white)) {
        display.whiteNits = white;
    }
    return display;
}

} // namespace

// The list can change between the two calls, so a short retry.
bool ReadSourceName(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                    wchar_t (&name)[32]) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    // Source ids are unique only within one adapter, so the request needs both the adapter and the
    // id.
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (api.getDeviceInfo(&source.header) != ERROR_SUCCESS) {
        return false;
    }
    // The system's buffer need not end in a terminator when the name fills it.
    lstrcpynW(name, source.viewGdiDeviceName, 32);
    return true;
}

// Fills paths, and modes when given, with the active display configuration. Use paths only after
// true: a failed try can leave zeroed entries in it, while modes is written on success alone.
bool ReadActivePaths(const DisplayConfigApi& api, std::vector<DISPLAYCONFIG_PATH_INFO>& paths,
                     std::vector<DISPLAYCONFIG_MODE_INFO>* modes) {
    // Only ERROR_INSUFFICIENT_BUFFER leads to another try, with the sizes asked afresh. If the
    // sizes call says 2 paths and a monitor is added before the query, the query needs 3 and
    // fails, and the next pass allocates 3.
    for (int tries = 0; tries < 3; ++tries) {
        UINT32 pathCount = 0;
        UINT32 modeCount = 0;
        if (api.getBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
            return false;
        }
        paths.assign(pathCount, DISPLAYCONFIG_PATH_INFO{});
        std::vector<DISPLAYCONFIG_MODE_INFO> modeList(modeCount, DISPLAYCONFIG_MODE_INFO{});
        const LONG result = api.queryConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(),
                                            &modeCount, modeList.data());
        if (result == ERROR_SUCCESS) {
            // The query writes back how many entries it filled, which can be fewer than were
            // allocated. With room for 3 and 2 filled, the third would otherwise stay as a zeroed
            // path that callers take for a real one.
            paths.resize(pathCount);
            if (modes != nullptr) {
                modeList.resize(modeCount);
                *modes = std::move(modeList);
            }
            return true;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
    }
    return false;
}

void PrintColorSpace(const DisplayDescription& display) {
    LogLine(MSG_COLOR_SPACE, static_cast<int>(display.colorMode),
            static_cast<double>(display.whiteNits), static_cast<double>(display.peakNits));
}

// The checks run left to right and stop at the first failure, so a null output is never called.
// desc is cleared beforehand and holds no leftovers from an earlier output.
bool DescribeOutput(IDXGIOutput* output, DXGI_OUTPUT_DESC1* desc) {
    *desc = DXGI_OUTPUT_DESC1{};
    ComTemp<IDXGIOutput6> output6;
    return output != nullptr &&
           SUCCEEDED(output->QueryInterface(__uuidof(IDXGIOutput6), output6.putVoid())) &&
           SUCCEEDED(output6->GetDesc1(desc));
}

// The first read has no earlier description to fall back on, so every failure to describe the
// output gives the defaults.
DisplayDescription ReadDisplayDescription(IDXGIOutput* output, const wchar_t* deviceName,
                                          const DisplayConfigApi& api) {
    DXGI_OUTPUT_DESC1 desc = {};
    if (!DescribeOutput(output, &desc)) {
        return DisplayDescription{};
    }
    return ApplyDescription(desc, deviceName, api, DisplayDescription{});
}

DisplayDescription RereadDisplayDescription(IDXGIOutput* output, const wchar_t* deviceName,
                                            const DisplayConfigApi& api,
                                            const DisplayDescription& last) {
    // The interface is queried here rather than through DescribeOutput, whose single false would
    // not tell a missing IDXGIOutput6, which gives the defaults, from a failed GetDesc1, which
    // keeps last.
    ComTemp<IDXGIOutput6> output6;
    if (output == nullptr ||
        FAILED(output->QueryInterface(__uuidof(IDXGIOutput6), output6.putVoid()))) {
        // A system without IDXGIOutput6 has no HDR desktop to describe.
        return DisplayDescription{};
    }
    DXGI_OUTPUT_DESC1 desc = {};
    const HRESULT hr = output6->GetDesc1(&desc);
    if (FAILED(hr)) {
        // The SDR defaults would be a guess; the last mode found is the better one.
        LogLine(MSG_REDETECT_FAILED, static_cast<unsigned>(hr));
        return last;
    }
    return ApplyDescription(desc, deviceName, api, last);
}

// Refreshes only the white and leaves mode and peak as they were. A remembered target is asked
// directly, which spares listing the paths and comparing names. If it fails, this call keeps the
// old white and the next one does the full lookup.
DisplayDescription ReadSdrWhiteAgain(const wchar_t* deviceName, const DisplayConfigApi& api,
                                     const DisplayDescription& last) {
    DisplayDescription display = last;
    if (display.colorMode == ColorMode::Sdr) {
        return display;
    }
    float white = 0.0f;
    bool read = false;
    // The test query comes first because only ReadWhiteOf consults it; a remembered target would
    // bypass it.
    if (WhiteQueryForTesting() || !display.whiteTarget.found) {
        read = ReadWhiteOf(deviceName, api, &display.whiteTarget, &white);
    } else if (ReadSdrWhiteNitsAt(display.whiteTarget, api, &white)) {
        read = true;
    } else {
        // A target that no longer answers may belong to a changed display path.
        display.whiteTarget.found = false;
    }
    if (read) {
        display.whiteNits = white;
    }
    return display;
}

// Passing an empty function brings back the real lookup.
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
        // The last argument, the topology id, has to be null for QDC_ONLY_ACTIVE_PATHS.
        return QueryDisplayConfig(flags, pathCount, paths, modeCount, modes, nullptr);
    };
    api.getDeviceInfo = [](DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
        return DisplayConfigGetDeviceInfo(request);
    };
    return api;
}

bool ReadSdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api, float* nits) {
    DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
    white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
    white.header.size = sizeof(white);
    white.header.adapterId = target.adapterId;
    white.header.id = target.id;
    // Without a found target no request is sent. A level of 0 counts as a failed read, and nits is
    // left untouched on each failure.
    if (!target.found || api.getDeviceInfo(&white.header) != ERROR_SUCCESS ||
        white.SDRWhiteLevel == 0) {
        return false;
    }
    *nits = SdrWhiteNitsFromLevel(static_cast<long long>(white.SDRWhiteLevel));
    return true;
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
        // The first path with the right source name decides. When a desktop is cloned, several
        // targets can share that source, and the later ones are not tried even if this read fails.
        return ReadSdrWhiteNitsAt(*target, api, nits);
    }
    return false;
}
