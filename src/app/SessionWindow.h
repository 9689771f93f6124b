// Signing out and shutting down: a process that has loaded user32 gets no console event for them,
// only the messages of a top-level window, so a thread of its own keeps a hidden one.
#pragma once

#include <windows.h>

#include "app/ConsoleStop.h"
#include "app/StopCalls.h"
#include "output/ShotQueue.h"

// The shutdown block reason while shots are still to be written.
inline constexpr wchar_t kSavingShotsReason[] = L"正在保存截图…";

// A hidden top-level window (message-only windows are not told of the session's end) on a thread
// that does nothing but dispatch its messages, so the window answers whatever the hotkey thread
// is doing (waiting for room, inside a capture, draining after Ctrl+C). The thread and its window
// are made at the first use and kept for the process's life; an object attaches to them while it
// exists. WM_QUERYENDSESSION with shots pending sets the block reason; WM_ENDSESSION drains the
// queue within the session's budget (SessionStopBudget), abandons the rest, removes the reason
// and ends the process through stop. Without a window (creation refused), the tool runs on
// without it.
class SessionWindow {
  public:
    SessionWindow(ConsoleStop& stop, ShotQueue& queue, const StopCalls& calls);
    // Detaches on the window's thread, after a message being handled there.
    ~SessionWindow();
    SessionWindow(const SessionWindow&) = delete;
    SessionWindow& operator=(const SessionWindow&) = delete;

    HWND window() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // On the window's thread, which alone may set and remove the block reason.
    void Block();
    void Unblock();

    ConsoleStop& stop_;
    ShotQueue& queue_;
    const StopCalls& calls_;
    const StopBudget budget_;
    HWND window_ = nullptr;
    bool blocked_ = false;
};

// The window class name, for finding the window.
inline constexpr wchar_t kSessionWindowClass[] = L"ZunoSessionWindow";
