// Choosing the monitor: the foreground window's, the cursor's when none is in front.
#include "display/MonitorChoice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FakeDesk.h"

TEST(MonitorChoice, ForegroundWindowDecidesAndTheCursorOnlyWithoutOne) {
    struct Case {
        const char* what;
        int foreground;
        int cursor;
        const wchar_t* expected;
        int windowQueries;
        int cursorQueries;
    };
    const Case cases[] = {
        {"window on B, cursor on A", 1, 0, L"\\\\.\\DISPLAY2", 1, 0},
        {"window on A, cursor on B", 0, 1, L"\\\\.\\DISPLAY1", 1, 0},
        {"no window in front, cursor on B", -1, 1, L"\\\\.\\DISPLAY2", 0, 1},
        {"no window in front, cursor on C", -1, 2, L"\\\\.\\DISPLAY3", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesk desk;
        desk.AddMonitor(L"\\\\.\\DISPLAY1");
        desk.AddMonitor(L"\\\\.\\DISPLAY2");
        desk.AddMonitor(L"\\\\.\\DISPLAY3");
        desk.foreground = c.foreground;
        desk.cursor = c.cursor;
        MonitorName name;
        ASSERT_TRUE(ForegroundMonitor(desk.Api(), &name));
        EXPECT_EQ(std::wstring(name.text), c.expected);
        EXPECT_EQ(desk.windowQueries, c.windowQueries);
        EXPECT_EQ(desk.cursorQueries, c.cursorQueries);
        if (c.windowQueries > 0) {
            // A window on no monitor at all still counts for the nearest one.
            EXPECT_EQ(desk.lastWindowFlags, static_cast<DWORD>(MONITOR_DEFAULTTONEAREST));
        }
    }
}

TEST(MonitorChoice, UnreadableMonitorGivesNoName) {
    FakeDesk desk;
    desk.AddMonitor(L"\\\\.\\DISPLAY1");
    desk.infoFails = true;
    MonitorName name;
    name.text[0] = L'x';
    EXPECT_FALSE(ForegroundMonitor(desk.Api(), &name));
    EXPECT_EQ(name.text[0], L'\0');
    EXPECT_FALSE(CursorMonitor(desk.Api(), &name));
}

TEST(MonitorChoice, SystemCallsNameAMonitor) {
    // The default api is the system's; whatever is in front, some monitor shows it.
    MonitorName name;
    ASSERT_TRUE(ForegroundMonitor(MonitorApi{}, &name));
    EXPECT_EQ(std::wstring(name.text).rfind(L"\\\\.\\", 0), 0u);
}
