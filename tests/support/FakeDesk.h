// A desk of pretend monitors behind MonitorApi: named monitors, the foreground window on one of
// them or none in front, and the cursor on one. Wine has a single monitor; following needs more.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "display/MonitorChoice.h"

// How to use it:
//
//     FakeDesk desk;                          // one desk at a time answers the api's calls
//     desk.AddMonitor(L"\\\\.\\DISPLAY1");    // monitor 0
//     desk.AddMonitor(L"\\\\.\\DISPLAY2");    // monitor 1
//     desk.foreground = 1;                    // the game's window is on DISPLAY2
//     desk.foregrounds = {1, -1, 0};          // or one entry per press: DISPLAY2, none, DISPLAY1
//     MonitorApi api = desk.Api();
//
// Like User32, MonitorFromWindow answers only for the window GetForegroundWindow handed out,
// and GetMonitorInfoW only for a monitor handle it gave and a MONITORINFOEXW-sized cbSize.
class FakeDesk {
  public:
    FakeDesk();
    ~FakeDesk();
    FakeDesk(const FakeDesk&) = delete;
    FakeDesk& operator=(const FakeDesk&) = delete;

    // Returns the monitor's index.
    int AddMonitor(const wchar_t* name);
    // Which monitor shows the foreground window; -1 when no window is in front.
    int foreground = 0;
    // Where the foreground window is at the next presses: each GetForegroundWindow call takes
    // the next entry into foreground, until none are left.
    std::deque<int> foregrounds;
    // The same for the cursor, one entry per GetCursorPos call.
    std::deque<int> cursors;
    // Runs at every GetForegroundWindow call (that is, at every press of a following run) with
    // the number of calls before it, so a test can change the display between presses.
    std::function<void(int call)> onForegroundQuery;
    // Which monitor the cursor is on.
    int cursor = 0;
    // GetMonitorInfoW fails for every monitor.
    bool infoFails = false;

    MonitorApi Api() const;

    // --- what was asked ---
    int windowQueries = 0; // MonitorFromWindow calls
    int cursorQueries = 0; // MonitorFromPoint calls
    int foregroundCalls = 0;
    DWORD lastWindowFlags = 0;

    // The handle User32 would give for monitor index, for tests that hand one in directly.
    static HMONITOR Handle(int index);

    std::vector<std::wstring> names;
};
