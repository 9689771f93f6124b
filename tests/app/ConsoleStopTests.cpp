// The stop paths on their own: the time Windows allows them, and --once stopped in its write.
#include "app/ConsoleStop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/StopCalls.h"
#include "output/ShotFile.h"
#include "output/ShotTestSupport.h"
#include "output/ShotWrite.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

TEST(StopBudget, FollowsTheSystemsTimeOutWithAMarginForPrinting) {
    struct Case {
        unsigned timeoutMs;
        unsigned writeMs;
        unsigned graceMs;
    };
    // In the first three rows the two shares leave 500 ms of the timeout unspent: 5000 - 3500 -
    // 1000, 20000 - 18500 - 1000 and 2000 - 750 - 750. At 400 ms nothing is left to hand out.
    const Case cases[] = {
        {5000, 3500, 1000}, // Windows' default
        {20000, 18500, 1000},
        {2000, 750, 750}, // a short timeout is shared
        {400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        const StopBudget budget = StopBudgetFor(c.timeoutMs);
        EXPECT_EQ(budget.writeMs, c.writeMs);
        EXPECT_EQ(budget.graceMs, c.graceMs);
    }
    StopCalls calls;
    // The two timeouts differ so that a mix-up of the sources would show: 12000 - 1500 gives 10500
    // for the system's budget, 8000 - 1500 gives 6500 for the session's.
    calls.hungAppTimeout = [](unsigned* ms) {
        *ms = 12000;
        return true;
    };
    // The session's end has a time-out of its own.
    calls.waitToKillTimeout = [](unsigned* ms) {
        *ms = 8000;
        return true;
    };
    EXPECT_EQ(SystemStopBudget(calls).writeMs, 10500u);
    EXPECT_EQ(SessionStopBudget(calls).writeMs, 6500u);
    // Unreadable: Windows' default.
    calls.hungAppTimeout = [](unsigned*) { return false; };
    // Neither call writes a value here, so the expected 3500 is the write share of the default
    // 5000 ms.
    calls.waitToKillTimeout = [](unsigned*) { return false; };
    EXPECT_EQ(SystemStopBudget(calls).writeMs, 3500u);
    EXPECT_EQ(SessionStopBudget(calls).writeMs, 3500u);
    EXPECT_EQ(SystemStopBudget(StopCalls{}).writeMs, 3500u);
    EXPECT_EQ(SessionStopBudget(StopCalls{}).writeMs, 3500u);
}

// Two threads take part. The worker writes a shot and is held in the middle by the hook; the
// test's thread waits for that moment, delivers the console event and joins the worker. The end
// callback records the folder instead of ending the process.
TEST(OnceStop, CtrlCOrClosingDuringTheWriteRemovesItsTemporaryBeforeTheProcessEnds) {
    struct Case {
        const char* what;
        DWORD event;
        unsigned code;
    };
    const Case cases[] = {
        {"Ctrl+C", CTRL_C_EVENT, 0xC000013Au},
        {"console closed", CTRL_CLOSE_EVENT, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto tempLeft = [&] {
            for (const std::wstring& name : ListFolder(folder.path())) {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test.
                if (name.rfind(L"~zuno-", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        // The write stops in a band of rows with its temporary file on disk, and goes on only
        // once the stop has come, as a slow folder would.
        Gate midWrite;
        ResumeShotWritesForTesting([&] {
            if (!midWrite.IsOpen() && tempLeft()) {
                // The gate opens before the wait: the test's thread sends the stop only after the
                // gate, so the other order would wait for a stop that can't come. The IsOpen check
                // above lets this happen once per case.
                midWrite.Open();
                EXPECT_TRUE(WaitUntil([] { return ShotWritesAbandoned(); })) << "no stop came";
            }
        });
        std::atomic<int> ended{-1};
        // The placeholder entry makes the check for an empty folder fail if the callback never
        // ran.
        std::vector<std::wstring> atEnd{L"not ended"};
        bool written = true;
        {
            // The inner block ends the OnceStop's life before the checks. The worker uses stop, so
            // it has to be joined inside the block.
            OnceStop stop(
                [&](unsigned code) {
                    // The listing is taken at the moment the process would end; a temporary
                    // removed only later would still be in it.
                    atEnd = ListFolder(folder.path());
                    ended = static_cast<int>(code);
                },
                StopBudgetFor(kDefaultHungAppTimeoutMs));
            std::thread shot([&] {
                // COM is initialised per thread, so the worker does it for itself and undoes it at
                // its end.
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                ShotJob job;
                job.path = folder.path() + L"\\once.png";
                job.width = 16;
                job.height = 1024;
                // Four bytes per pixel: 16 x 1024 x 4 makes 65536 bytes.
                job.pixels.assign(std::size_t(16) * 1024 * 4, 0x70);
                LogCapture log;
                written = WriteShot(job);
                log.Take();
                stop.Done();
                CoUninitialize();
            });
            ASSERT_TRUE(midWrite.Wait());
            // The handler is called directly, so no real console event reaches the test process.
            EXPECT_EQ(OnceStopRoutine(c.event), TRUE);
            // The join also makes it valid to read written, a plain bool that the worker sets.
            shot.join();
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(ended.load(), static_cast<int>(c.code));
        EXPECT_TRUE(atEnd.empty()) << "the folder when the process ends";
        // The hook refers to this iteration's gate and folder, so the call without a hook comes
        // before they are destroyed.
        ResumeShotWritesForTesting();
    }
    // The handler is gone with its object.
    EXPECT_EQ(OnceStopRoutine(CTRL_C_EVENT), FALSE);
}
