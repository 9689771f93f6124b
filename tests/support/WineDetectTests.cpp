// The Wine detection against what the build knows about where its tests run, and against a
// second sign of Wine: the registry key that every Wine prefix has.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/WineDetect.h"

namespace {

bool WineRegistryKeyPresent() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

TEST(RunningUnderWine, AgreesWithWhereTheTestsRun) {
#if ZUNO_TESTS_RUN_UNDER_WINE
    // The cross build's tests run only through scripts/wine-run.
    EXPECT_TRUE(RunningUnderWine());
#else
    // A native Windows build: a detection that always said yes would skip its Windows-only tests.
    EXPECT_FALSE(RunningUnderWine());
#endif
    EXPECT_EQ(RunningUnderWine(), WineRegistryKeyPresent());
}

} // namespace
