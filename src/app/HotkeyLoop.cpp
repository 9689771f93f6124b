// Resident mode: shoot on every F9 until the thread's message loop ends.
#include "app/HotkeyLoop.h"

#include <windows.h>
#include <objbase.h>

#include "app/AppMessages.h"
#include "app/LogLine.h"
#include "output/TakeShot.h"

namespace {
constexpr int kHotkeyId = 1;
}

int RunHotkeyLoop(CaptureContext& ctx, const Options& options) {
    return RunHotkeyLoop([&ctx] { return &ctx; }, options);
}

int RunHotkeyLoop(const std::function<CaptureContext*()>& captureForPress, const Options& options) {
    // No MOD_NOREPEAT: holding F9 takes a shot per auto-repeat, and none of them is lost.
    if (RegisterHotKey(nullptr, kHotkeyId, 0, VK_F9) == 0) {
        LogLine(MSG_HOTKEY_TAKEN);
        return 7;
    }
    LogLine(MSG_READY);

    MSG msg = {};
    // 0 is WM_QUIT and -1 a failure; both end the loop in order.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY && msg.wParam == static_cast<WPARAM>(kHotkeyId)) {
            // A failed shot has said why.
            if (CaptureContext* capture = captureForPress()) {
                TakeShot(*capture, options.stats, options.raw, options.hdr);
            }
        }
    }

    UnregisterHotKey(nullptr, kHotkeyId);
    CoUninitialize();
    return 0;
}
