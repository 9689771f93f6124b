// Resident mode: shoot on every press of the hotkey until the thread's message loop ends.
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
    // No MOD_NOREPEAT: holding the key takes a shot per auto-repeat, and none of them is lost.
    const HotkeySpec& key = options.key;
    if (RegisterHotKey(nullptr, kHotkeyId, key.modifiers, key.virtualKey) == 0) {
        LogLine(MSG_HOTKEY_TAKEN, key.name.c_str());
        return 7;
    }
    LogLine(MSG_READY, key.name.c_str());

    MSG msg = {};
    // 0 is WM_QUIT and -1 a failure; both end the loop in order.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY && msg.wParam == static_cast<WPARAM>(kHotkeyId)) {
            // A failed shot has said why.
            TakeShot(ctx, options.stats, options.raw, options.hdr);
        }
    }

    UnregisterHotKey(nullptr, kHotkeyId);
    CoUninitialize();
    return 0;
}
