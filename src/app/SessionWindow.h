// Signing out and shutting down: a process that has loaded user32 gets no console event for them,
// only the messages of a top-level window, so the hotkey thread keeps a hidden one.
#pragma once

#include <windows.h>

#include "app/ConsoleStop.h"
#include "app/StopCalls.h"
#include "output/ShotQueue.h"

// The shutdown block reason while shots are still to be written.
inline constexpr wchar_t kSavingShotsReason[] = L"正在保存截图…";

// A hidden top-level window (message-only windows are not told of the session's end) of the
// creating thread, whose messages that thread dispatches; the thread keeps it for later runs.
// WM_QUERYENDSESSION with shots pending sets the block reason; WM_ENDSESSION drains the queue
// within stop's budget, abandons the rest, removes the reason and ends the process through stop.
// Without a window (creation refused), the tool runs on without it.
class SessionWindow {
  public:
    SessionWindow(ConsoleStop& stop, ShotQueue& queue, const StopCalls& calls);
    ~SessionWindow();
    SessionWindow(const SessionWindow&) = delete;
    SessionWindow& operator=(const SessionWindow&) = delete;

    HWND window() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Block();
    void Unblock();

    ConsoleStop& stop_;
    ShotQueue& queue_;
    const StopCalls& calls_;
    HWND window_ = nullptr;
    bool blocked_ = false;
};

// The window class name, for finding the window.
inline constexpr wchar_t kSessionWindowClass[] = L"ZunoSessionWindow";
