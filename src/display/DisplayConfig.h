// The three display-configuration calls the SDR white level is read through, so tests can answer
// them in place of the system.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// GetDisplayConfigBufferSizes, QueryDisplayConfig and DisplayConfigGetDeviceInfo.
struct DisplayConfigApi {
    std::function<LONG(UINT32 flags, UINT32* pathCount, UINT32* modeCount)> getBufferSizes;
    std::function<LONG(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                       UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes)>
        queryConfig;
    std::function<LONG(DISPLAYCONFIG_DEVICE_INFO_HEADER* request)> getDeviceInfo;
};

// Where a monitor's SDR white level is read: its display path's target.
struct SdrWhiteTarget {
    LUID adapterId = {};
    UINT32 id = 0;
    bool found = false; // false when no active path carries the device name
};

// The system's own GetDisplayConfigBufferSizes, QueryDisplayConfig, DisplayConfigGetDeviceInfo.
DisplayConfigApi SystemDisplayConfig();

// The GDI name of the path's source, in full; false when the system does not answer.
bool ReadSourceName(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                    wchar_t (&name)[32]);

// The active display paths, and the modes they index when modes is set; false when the
// configuration cannot be listed.
bool ReadActivePaths(const DisplayConfigApi& api, std::vector<DISPLAYCONFIG_PATH_INFO>& paths,
                     std::vector<DISPLAYCONFIG_MODE_INFO>* modes = nullptr);
