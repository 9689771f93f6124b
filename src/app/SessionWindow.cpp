// The hidden window that hears of sign-out and shutdown, and the thread that keeps it.
#include "app/SessionWindow.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Sent by the object's thread, handled on the window's: attaching and detaching take turns with
// the session's messages, so a handler never outlives its object.
constexpr UINT kAttach = WM_APP + 1;
constexpr UINT kDetach = WM_APP + 2;

// Creates the window on the calling thread and dispatches its messages for good.
void RunWindowThread(WNDPROC procedure, HWND* created, std::mutex* lock,
                     std::condition_variable* ready, bool* done) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSessionWindowClass;
    RegisterClassExW(&windowClass);
    // Never shown; a top-level window, since message-only windows hear nothing of sessions.
    HWND window = CreateWindowExW(0, kSessionWindowClass, L"ZUNO", WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    {
        const std::lock_guard<std::mutex> hold(*lock);
        *created = window;
        *done = true;
        ready->notify_all();
    }
    if (window == nullptr) {
        return;
    }
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
}

// The process's session window, made with its thread at the first call; null when either was
// refused. Destroying windows costs Wine seconds each, and the thread ends with the process.
HWND ProcessSessionWindow(WNDPROC procedure) {
    static const HWND window = [procedure] {
        std::mutex lock;
        std::condition_variable ready;
        HWND created = nullptr;
        bool done = false;
        try {
            std::thread(RunWindowThread, procedure, &created, &lock, &ready, &done).detach();
        } catch (const std::system_error&) {
            return static_cast<HWND>(nullptr);
        }
        std::unique_lock<std::mutex> wait(lock);
        ready.wait(wait, [&] { return done; });
        return created;
    }();
    return window;
}

} // namespace

SessionWindow::SessionWindow(ConsoleStop& stop, ShotQueue& queue, const StopCalls& calls)
    : stop_(stop), queue_(queue), calls_(calls), budget_(SessionStopBudget(calls)),
      window_(ProcessSessionWindow(Procedure)) {
    if (window_ != nullptr) {
        SendMessageW(window_, kAttach, 0, reinterpret_cast<LPARAM>(this));
    }
}

SessionWindow::~SessionWindow() {
    if (window_ != nullptr) {
        SendMessageW(window_, kDetach, 0, reinterpret_cast<LPARAM>(this));
    }
}

void SessionWindow::Block() {
    if (!blocked_ && window_ != nullptr && calls_.blockShutdown &&
        calls_.blockShutdown(window_, kSavingShotsReason)) {
        blocked_ = true;
    }
}

void SessionWindow::Unblock() {
    if (blocked_) {
        blocked_ = false;
        if (calls_.unblockShutdown) {
            calls_.unblockShutdown(window_);
        }
    }
}

LRESULT CALLBACK SessionWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAttach) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return 0;
    }
    auto* self = reinterpret_cast<SessionWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kDetach) {
        if (self != nullptr && self == reinterpret_cast<SessionWindow*>(lParam)) {
            self->Unblock();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
        return 0;
    }
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_QUERYENDSESSION:
        // The session may end; Windows shows the reason while WM_ENDSESSION is being handled.
        if (self->queue_.Unwritten() > 0) {
            self->Block();
        }
        return TRUE;
    case WM_ENDSESSION:
        if (wParam == FALSE) {
            self->Unblock();
            return 0;
        }
        if (self->queue_.Unwritten() > 0) {
            self->Block();
        }
        // Once this returns the process may be ended at any moment: drain and end here. The
        // stop wakes the hotkey thread wherever it waits.
        self->stop_.DrainForEnd(self->budget_);
        self->Unblock();
        self->stop_.EndProcess(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
