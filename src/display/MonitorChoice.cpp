// Finding the monitor of the cursor or of the foreground window through User32.
#include "display/MonitorChoice.h"

namespace {

bool NameOf(const MonitorApi& api, HMONITOR monitor, MonitorName* name) {
    *name = MonitorName{};
    if (monitor == nullptr) {
        return false;
    }
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    if (api.getMonitorInfo(monitor, &info) == 0) {
        return false;
    }
    // The last unit stays the terminator whatever szDevice holds.
    for (int i = 0; i < 31 && info.szDevice[i] != L'\0'; ++i) {
        name->text[i] = info.szDevice[i];
    }
    return true;
}

} // namespace

bool CursorMonitor(const MonitorApi& api, MonitorName* name) {
    POINT cursor = {0, 0};
    api.getCursorPos(&cursor); // on failure (0, 0) picks the primary monitor
    return NameOf(api, api.monitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), name);
}

bool ForegroundMonitor(const MonitorApi& api, MonitorName* name) {
    HWND window = api.getForegroundWindow();
    if (window == nullptr) {
        return CursorMonitor(api, name);
    }
    // A window off every monitor (minimised, moved away) counts for the nearest one.
    return NameOf(api, api.monitorFromWindow(window, MONITOR_DEFAULTTONEAREST), name);
}
