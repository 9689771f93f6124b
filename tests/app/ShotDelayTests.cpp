// The wait of --once --delay: its line, its length, and Ctrl+C ending it early.
#include "app/ShotDelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/LogCapture.h"
#include "support/WaitUntil.h"

TEST(ShotDelay, WaitsTheSecondsAfterOneLine) {
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitBeforeShot(1));
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(log.Take(), "[i] 1 秒后截图…\n");
    EXPECT_GE(waited.count(), 0.95);
    // No wait runs now: the handler leaves the event to the next one in line.
    EXPECT_EQ(ShotDelayRoutine(CTRL_C_EVENT), FALSE);
}

TEST(ShotDelay, CtrlCBreakOrClosingEndsTheWaitAtOnce) {
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
        SCOPED_TRACE(event);
        LogCapture log;
        // The event comes once the wait is armed; the handler takes it only then.
        bool handled = false;
        std::thread press([&handled, event] {
            handled = WaitUntil([event] { return ShotDelayRoutine(event) == TRUE; });
        });
        // The wait's own answer says whether the event ended it or its 30 seconds ran out.
        const bool ranOut = WaitBeforeShot(30);
        press.join();
        EXPECT_TRUE(handled) << "the wait was never armed";
        EXPECT_FALSE(ranOut);
        EXPECT_EQ(log.Take(), "[i] 30 秒后截图…\n");
    }
    // Log-off and shut-down are not for it.
    EXPECT_EQ(ShotDelayRoutine(CTRL_LOGOFF_EVENT), FALSE);
}
