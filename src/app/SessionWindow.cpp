// The hidden window that hears of sign-out and shutdown.
#include "app/SessionWindow.h"

namespace {

// One window per thread, kept for the thread's life: a run of the loop attaches to it, and
// destroying windows costs Wine seconds each.
thread_local HWND threadWindow = nullptr;

} // namespace

SessionWindow::SessionWindow(ConsoleStop& stop, ShotQueue& queue, const StopCalls& calls)
    : stop_(stop), queue_(queue), calls_(calls) {
    if (threadWindow == nullptr) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kSessionWindowClass;
        // Registered once per process; a second registration fails with the class already there.
        RegisterClassExW(&windowClass);
        // Never shown; a top-level window, since message-only windows hear nothing of sessions.
        threadWindow = CreateWindowExW(0, kSessionWindowClass, L"ZUNO", WS_OVERLAPPED, 0, 0, 0, 0,
                                       nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    window_ = threadWindow;
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

SessionWindow::~SessionWindow() {
    Unblock();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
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
    auto* self = reinterpret_cast<SessionWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
        // Once this returns the process may be ended at any moment: drain and end here.
        self->stop_.DrainForEnd();
        self->Unblock();
        self->stop_.EndProcess(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
