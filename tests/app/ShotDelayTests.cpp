// The wait of --once --delay: its line, its length, and Ctrl+C ending it early.
#include "app/ShotDelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/LogCapture.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(ShotDelay, WaitsTheSecondsAfterOneLine) {
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitBeforeShot(1));
    const double waited = SecondsSince(start);
    EXPECT_EQ(log.Take(), "[i] 1 秒后截图…\n");
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 3.0);
    // No wait runs now: the handler leaves the event to the next one in line.
    EXPECT_EQ(ShotDelayRoutine(CTRL_C_EVENT), FALSE);
}

TEST(ShotDelay, CtrlCBreakOrClosingEndsTheWaitAtOnce) {
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
        SCOPED_TRACE(event);
        LogCapture log;
        BOOL handled = FALSE;
        std::thread press([&handled, event] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            handled = ShotDelayRoutine(event);
        });
        const auto start = std::chrono::steady_clock::now();
        const bool ranOut = WaitBeforeShot(30);
        const double waited = SecondsSince(start);
        press.join();
        EXPECT_FALSE(ranOut);
        EXPECT_EQ(handled, TRUE);
        EXPECT_LT(waited, 5.0);
        EXPECT_EQ(log.Take(), "[i] 30 秒后截图…\n");
    }
    // Log-off and shut-down are not for it.
    EXPECT_EQ(ShotDelayRoutine(CTRL_LOGOFF_EVENT), FALSE);
}
