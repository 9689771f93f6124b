// Reading a monitor's identity and finding its GDI name again.
#include "display/MonitorIdentity.h"

#include <vector>

#include "display/DeviceName.h"

namespace {

// The identity of the path's target; its device path stays empty when the system gives none.
MonitorIdentity TargetOf(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    MonitorIdentity identity;
    identity.adapterId = path.targetInfo.adapterId;
    identity.targetId = path.targetInfo.id;
    identity.found = true;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target = {};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof(target);
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (api.getDeviceInfo(&target.header) == ERROR_SUCCESS) {
        lstrcpynW(identity.devicePath, target.monitorDevicePath,
                  static_cast<int>(sizeof(identity.devicePath) / sizeof(wchar_t)));
    }
    return identity;
}

bool SameMonitor(const MonitorIdentity& a, const MonitorIdentity& b) {
    if (a.devicePath[0] != L'\0' || b.devicePath[0] != L'\0') {
        // Device paths are compared as Windows gives them: both spelled by the same system.
        return lstrcmpiW(a.devicePath, b.devicePath) == 0;
    }
    return a.adapterId.LowPart == b.adapterId.LowPart &&
           a.adapterId.HighPart == b.adapterId.HighPart && a.targetId == b.targetId;
}

} // namespace

MonitorIdentity ReadMonitorIdentity(const wchar_t* deviceName, const DisplayConfigApi& api) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    if (!api.getDeviceInfo || !ReadActivePaths(api, paths)) {
        return MonitorIdentity{};
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        wchar_t name[32] = {};
        if (ReadSourceName(api, path, name) && SameDeviceName(name, deviceName)) {
            return TargetOf(api, path);
        }
    }
    return MonitorIdentity{};
}

bool CurrentNameOf(MonitorIdentity& identity, const DisplayConfigApi& api, wchar_t (&name)[32]) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    if (!identity.found || !api.getDeviceInfo || !ReadActivePaths(api, paths)) {
        return false;
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        const MonitorIdentity candidate = TargetOf(api, path);
        wchar_t found[32] = {};
        if (SameMonitor(candidate, identity) && ReadSourceName(api, path, found)) {
            identity = candidate;
            lstrcpynW(name, found, 32);
            return true;
        }
    }
    return false;
}
