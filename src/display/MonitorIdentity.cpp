// Reading a monitor's identity and finding its GDI name again.
#include "display/MonitorIdentity.h"

#include "display/DeviceName.h"

namespace {

// From the strongest kind of match down; the search takes the first kind any candidate has.
enum class Match { None, EdidAndSize, Target, DevicePath };

// The size of the path's signal, from its target mode when the configuration listed one.
void ReadSignalSize(const DISPLAYCONFIG_PATH_INFO& path,
                    const std::vector<DISPLAYCONFIG_MODE_INFO>& modes, MonitorIdentity& identity) {
    const UINT32 index = path.targetInfo.modeInfoIdx;
    if (index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID || index >= modes.size() ||
        modes[index].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
        return;
    }
    const DISPLAYCONFIG_2DREGION& size = modes[index].targetMode.targetVideoSignalInfo.activeSize;
    identity.width = size.cx;
    identity.height = size.cy;
}

// The identity of the path's target; what the system does not give stays empty.
MonitorIdentity TargetOf(const DisplayConfigApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                         const std::vector<DISPLAYCONFIG_MODE_INFO>& modes) {
    MonitorIdentity identity;
    identity.adapterId = path.targetInfo.adapterId;
    identity.targetId = path.targetInfo.id;
    identity.found = true;
    ReadSignalSize(path, modes, identity);
    DISPLAYCONFIG_TARGET_DEVICE_NAME target = {};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof(target);
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (api.getDeviceInfo(&target.header) == ERROR_SUCCESS) {
        lstrcpynW(identity.devicePath, target.monitorDevicePath,
                  static_cast<int>(sizeof(identity.devicePath) / sizeof(wchar_t)));
        if (target.flags.edidIdsValid) {
            identity.edidKnown = true;
            identity.edidManufacturer = target.edidManufactureId;
            identity.edidProduct = target.edidProductCodeId;
            if (target.flags.friendlyNameFromEdid) {
                lstrcpynW(identity.edidName, target.monitorFriendlyDeviceName,
                          static_cast<int>(sizeof(identity.edidName) / sizeof(wchar_t)));
            }
        }
    }
    return identity;
}

bool SameEdid(const MonitorIdentity& a, const MonitorIdentity& b) {
    return a.edidManufacturer == b.edidManufacturer && a.edidProduct == b.edidProduct &&
           lstrcmpW(a.edidName, b.edidName) == 0;
}

Match MatchOf(const MonitorIdentity& known, const MonitorIdentity& candidate) {
    if (!known.found || !candidate.found) {
        return Match::None;
    }
    // Device paths are compared as Windows gives them: both spelled by the same system.
    if (known.devicePath[0] != L'\0' && lstrcmpiW(known.devicePath, candidate.devicePath) == 0) {
        return Match::DevicePath;
    }
    const bool bothEdid = known.edidKnown && candidate.edidKnown;
    // A monitor whose EDID names another model has taken the connector: not the one known.
    if (known.adapterId.LowPart == candidate.adapterId.LowPart &&
        known.adapterId.HighPart == candidate.adapterId.HighPart &&
        known.targetId == candidate.targetId && (!bothEdid || SameEdid(known, candidate))) {
        return Match::Target;
    }
    if (bothEdid && SameEdid(known, candidate) && known.width == candidate.width &&
        known.height == candidate.height) {
        return Match::EdidAndSize;
    }
    return Match::None;
}

} // namespace

int FindSameMonitor(const MonitorIdentity& known, const std::vector<MonitorIdentity>& candidates) {
    Match best = Match::None;
    int found = -1;
    bool alone = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Match match = MatchOf(known, candidates[i]);
        if (match == Match::None || match < best) {
            continue;
        }
        alone = match > best;
        best = match;
        found = static_cast<int>(i);
    }
    // Two monitors equally like the one known (two of one model): neither is taken.
    return best != Match::None && alone ? found : -1;
}

MonitorIdentity ReadMonitorIdentity(const wchar_t* deviceName, const DisplayConfigApi& api) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    if (!api.getDeviceInfo || !ReadActivePaths(api, paths, &modes)) {
        return MonitorIdentity{};
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        wchar_t name[32] = {};
        if (ReadSourceName(api, path, name) && SameDeviceName(name, deviceName)) {
            return TargetOf(api, path, modes);
        }
    }
    return MonitorIdentity{};
}

bool CurrentNameOf(MonitorIdentity& identity, const DisplayConfigApi& api, wchar_t (&name)[32]) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    if (!identity.found || !api.getDeviceInfo || !ReadActivePaths(api, paths, &modes)) {
        return false;
    }
    std::vector<MonitorIdentity> targets;
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        targets.push_back(TargetOf(api, path, modes));
    }
    const int index = FindSameMonitor(identity, targets);
    wchar_t found[32] = {};
    if (index < 0 || !ReadSourceName(api, paths[static_cast<std::size_t>(index)], found)) {
        return false;
    }
    identity = targets[static_cast<std::size_t>(index)];
    lstrcpynW(name, found, 32);
    return true;
}
