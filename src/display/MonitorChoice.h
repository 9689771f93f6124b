// Which monitor a shot captures: the one under the cursor, or the one showing the foreground
// window, told apart by their GDI device names.
#pragma once

#include <windows.h>

// The User32 calls that find a monitor; tests put in a desk of their own.
struct MonitorApi {
    HWND(WINAPI* getForegroundWindow)() = GetForegroundWindow;
    HMONITOR(WINAPI* monitorFromWindow)(HWND window, DWORD flags) = MonitorFromWindow;
    BOOL(WINAPI* getCursorPos)(LPPOINT point) = GetCursorPos;
    HMONITOR(WINAPI* monitorFromPoint)(POINT point, DWORD flags) = MonitorFromPoint;
    BOOL(WINAPI* getMonitorInfo)(HMONITOR monitor, LPMONITORINFO info) = GetMonitorInfoW;
};

// A GDI device name such as \\.\DISPLAY2, always terminated.
struct MonitorName {
    wchar_t text[32] = {};
};

// The monitor under the cursor (the primary one when the cursor cannot be read); false when its
// information cannot be read.
bool CursorMonitor(const MonitorApi& api, MonitorName* name);

// The monitor showing the largest part of the foreground window, as MonitorFromWindow decides;
// the cursor's monitor when no window is in front. False when neither can be read.
bool ForegroundMonitor(const MonitorApi& api, MonitorName* name);
