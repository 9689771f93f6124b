// The resident loop under Wine, with the real RegisterHotKey and the thread's real message queue.
// Key presses are posted to the thread's own queue before the loop starts.
#include "app/HotkeyLoop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>

#include "support/LogCapture.h"

namespace {

const std::string kReady = "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。\n";
const std::string kTaken = "[x] F9 注册失败（被别的程序占了）\n";

// Makes sure this thread has a message queue, so posts before the loop are kept.
void EnsureQueue() {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace

TEST(HotkeyLoop, F9TakenGivesExit7AndNoReadyLine) {
    // Another registration of F9 holds the key.
    ASSERT_NE(RegisterHotKey(nullptr, 42, 0, VK_F9), 0);
    CaptureContext ctx;
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, Options{});
    const std::string out = log.Take();
    UnregisterHotKey(nullptr, 42);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(out, kTaken);
}

TEST(HotkeyLoop, OtherMessagesAreDroppedAndQuitEndsInOrder) {
    EnsureQueue();
    DrainQueue();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Neither a hotkey of another identifier nor any other message may start a shot: with an
    // empty context a shot could not even begin.
    PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 2, MAKELPARAM(0, VK_F9));
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_F9, 0);
    PostQuitMessage(0);
    CaptureContext ctx;
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, Options{});
    const std::string out = log.Take();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, kReady);
    // The loop unregistered F9 on its way out.
    EXPECT_NE(RegisterHotKey(nullptr, 1, 0, VK_F9), 0);
    UnregisterHotKey(nullptr, 1);
}
