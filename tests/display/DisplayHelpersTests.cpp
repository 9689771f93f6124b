// Device-name comparison and the SDR white-level conversion (built natively too).
#include <gtest/gtest.h>

#include "display/DeviceName.h"
#include "display/SdrWhite.h"

TEST(SameDeviceName, ComparesWholeNamesFoldingOnlyAsciiLetters) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    const Case cases[] = {
        {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY1", true},
        {L"\\\\.\\DISPLAY1", L"\\\\.\\display1", true},
        {L"\\\\.\\DiSpLaY2", L"\\\\.\\dIsPlAy2", true},
        {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY10", false}, // a prefix is not the name
        {L"\\\\.\\DISPLAY10", L"\\\\.\\DISPLAY1", false},
        {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2", false},
        {L"", L"", true},
        {L"", L"\\\\.\\DISPLAY1", false},
        // Only A to Z fold: '@' and '`' (just below 'A' and 'a') and non-ASCII letters do not.
        {L"@", L"`", false},
        {L"\u00C4", L"\u00E4", false},
        {L"[", L"{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameDeviceName(c.a, c.b), c.same) << "case " << (&c - cases);
    }
    EXPECT_FALSE(SameDeviceName(nullptr, L"\\\\.\\DISPLAY1"));
    EXPECT_FALSE(SameDeviceName(L"\\\\.\\DISPLAY1", nullptr));
}

TEST(SdrWhiteNitsFromLevel, ScalesThousandToEightyNitsAndFallsBackWhenNotPositive) {
    struct Case {
        long long level;
        float nits;
    };
    const Case cases[] = {
        {1000, 80.0f}, {2500, 200.0f}, {3000, 240.0f}, {6250, 500.0f},
        {1, 0.08f},    {0, 200.0f},    {-1, 200.0f},   {-5000, 200.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(SdrWhiteNitsFromLevel(c.level), c.nits) << "level " << c.level;
    }
}
