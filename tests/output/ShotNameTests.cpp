// Shot folder creation from USERPROFILE, title fragments, and the file-name pattern.
#include "output/ShotName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ShotTestSupport.h"

namespace {

// Checks how a shot's file name is put together from a window title, a time, a colour mode and a
// raw mark, and which folder it goes to. SanitizeTitle is run directly on tables of titles, while
// BuildShotFileName is checked for the whole name, with the title taken from the window in front.
// GetShotFolder depends on the environment and the current directory, which belong to the whole
// process, so its tests set them through scoped objects and work in temporary folders.
struct TitleCase {
    const char* what;
    std::wstring title;
    std::wstring fragment;
};

TEST(SanitizeTitle, TurnsTitlesIntoSafeFragments) {
    // One unit short of the limit of 40, so that in the surrogate case the first half of the pair
    // is the last unit kept and the second is cut off.
    const std::wstring a39(39, L'a');
    const TitleCase cases[] = {
        {"empty", L"", L"shot"},
        {"spaces and colon", L"Stage 3: Boss Fight", L"Stage_3_Boss_Fight"},
        {"leading tab", L"\tEditor", L"Editor"},
        {"path characters", L"C:\\Games\\Run?.exe", L"CGamesRun.exe"},
        {"only forbidden", L"\\/:*?\"<>|", L"shot"},
        {"dropped units do not use the limit", std::wstring(50, L':') + L"Hello World",
         L"Hello_World"},
        {"cut at 40", std::wstring(60, L'a'), std::wstring(40, L'a')},
        {"three spaces", L"   ", L"___"},
        {"controls below 32 dropped, 32 kept", std::wstring(L"a\x01\x1f") + L"b c", L"ab_c"},
        {"dots and underscores kept", L"._x_.", L"._x_."},
        {"lone high surrogate kept at the limit", a39 + L"\xD83D\xDE00", a39 + L"\xD83D"},
        {"surrogate pair passes as two units", L"x\xD83D\xDE00y", L"x\xD83D\xDE00y"},
        {"DEL and non-ASCII letters unchanged", L"\x7F\x00C4\x622A\x56FE",
         L"\x7F\x00C4\x622A\x56FE"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(SanitizeTitle(c.title, 40), c.fragment) << c.what;
    }
}

TEST(SanitizeTitle, LimitCountsKeptUnits) {
    // The colons are dropped without counting: a, b and c fill the limit of 3, and d is cut.
    EXPECT_EQ(SanitizeTitle(L"a:b:c:d", 3), L"abc");
    // A limit of 0 keeps nothing, and an empty result becomes "shot" just as an empty title does.
    EXPECT_EQ(SanitizeTitle(L"abc", 0), L"shot");
}

// BuildShotFileName reads the foreground window's title, so each case runs with a window of its
// own in front.
class ShotFileName : public testing::Test {
  protected:
    static SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
        SYSTEMTIME t = {};
        t.wYear = year;
        t.wMonth = month;
        t.wDay = day;
        t.wHour = hour;
        t.wMinute = minute;
        t.wSecond = second;
        // Just below the next second: a name that rounded instead of cutting would show a later
        // time, at 23:59:59 even the next day.
        t.wMilliseconds = 999;
        return t;
    }
};

TEST_F(ShotFileName, NamesTheForegroundWindow) {
    ASSERT_IN_FOREGROUND(L"Stage 3: Boss Fight");
    EXPECT_EQ(BuildShotFileName(Time(2024, 1, 31, 23, 59, 59), ColorMode::Pq, false),
              L"Stage_3_Boss_Fight_20240131_235959_HDR.png");
}

TEST_F(ShotFileName, PadsEveryFieldWithZeros) {
    ASSERT_IN_FOREGROUND(L"w");
    // The year is padded to four digits and the other fields to two, so year 7 gives 0007 and
    // 3:04:05 gives 030405.
    EXPECT_EQ(BuildShotFileName(Time(7, 1, 2, 3, 4, 5), ColorMode::Sdr, false),
              L"w_00070102_030405_SDR.png");
    EXPECT_EQ(BuildShotFileName(Time(2025, 3, 5, 0, 0, 0), ColorMode::Sdr, false),
              L"w_20250305_000000_SDR.png");
}

TEST_F(ShotFileName, TagsEachColorModeAndMarksRawShots) {
    ASSERT_IN_FOREGROUND(L"w");
    const SYSTEMTIME t = Time(2025, 3, 5, 8, 4, 9);
    struct Case {
        ColorMode mode;
        bool raw;
        const wchar_t* name;
    };
    // Pq and ScRgb share the HDR tag, so the name does not tell them apart; the raw mark comes
    // after the tag.
    const Case cases[] = {
        {ColorMode::Sdr, false, L"w_20250305_080409_SDR.png"},
        {ColorMode::Pq, false, L"w_20250305_080409_HDR.png"},
        {ColorMode::ScRgb, false, L"w_20250305_080409_HDR.png"},
        {ColorMode::Sdr, true, L"w_20250305_080409_SDR_raw.png"},
        {ColorMode::ScRgb, true, L"w_20250305_080409_HDR_raw.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildShotFileName(t, c.mode, c.raw), c.name)
            << "mode " << static_cast<int>(c.mode) << " raw " << c.raw;
    }
}

TEST_F(ShotFileName, LongestNameHas68Units) {
    ASSERT_IN_FOREGROUND(std::wstring(255, L'W'));
    const std::wstring name =
        BuildShotFileName(Time(2024, 12, 31, 23, 59, 59), ColorMode::Pq, true);
    // The title is cut from 255 units to 40, and the rest is 28: 16 for the date and time with
    // their underscores, 4 for _HDR, 4 for _raw and 4 for .png, 68 in all.
    EXPECT_EQ(name, std::wstring(40, L'W') + L"_20241231_235959_HDR_raw.png");
    EXPECT_EQ(name.size(), 68u);
}

TEST_F(ShotFileName, TitleWithNothingLeftIsShot) {
    // Every character of this title is forbidden in file names, so the fallback word takes its
    // place.
    ASSERT_IN_FOREGROUND(L"???");
    EXPECT_EQ(BuildShotFileName(Time(2025, 3, 5, 8, 4, 9), ColorMode::Sdr, true),
              L"shot_20250305_080409_SDR_raw.png");
}

TEST(GetShotFolder, CreatesPicturesAndZuno) {
    TempFolder profile;
    ASSERT_FALSE(profile.path().empty());
    ScopedProfile env(profile.path());
    EXPECT_EQ(GetShotFolder(), profile.path() + L"\\Pictures\\ZUNO");
    EXPECT_TRUE(IsDirectory(profile.path() + L"\\Pictures\\ZUNO"));
    // Called again with both folders present: same answer, nothing else appears.
    EXPECT_EQ(GetShotFolder(), profile.path() + L"\\Pictures\\ZUNO");
    // Listing both levels shows that no folder besides the expected one was made on the way.
    EXPECT_EQ(ListFolder(profile.path()), std::vector<std::wstring>{L"Pictures"});
    EXPECT_EQ(ListFolder(profile.path() + L"\\Pictures"), std::vector<std::wstring>{L"ZUNO"});
}

TEST(GetShotFolder, UnsetOrEmptyProfileGivesCurrentDirectoryAndCreatesNothing) {
    TempFolder cwd;
    ASSERT_FALSE(cwd.path().empty());
    // Declared after cwd, so it ends first: Windows does not remove a folder that is still a
    // process's current directory.
    ScopedCurrentDirectory inCwd(cwd.path());
    // No value stands for a variable that is not set, L"" for one that is set but empty.
    for (const auto& value : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
        ScopedProfile env(value);
        EXPECT_EQ(GetShotFolder(), L".") << (value ? "empty" : "unset");
        EXPECT_TRUE(ListFolder(cwd.path()).empty());
        // This is the path that would come from adding the subfolders to an empty profile: a
        // folder at the root of the drive.
        EXPECT_FALSE(IsDirectory(L"\\Pictures\\ZUNO"));
    }
}

TEST(GetShotFolder, ReadsLongProfileWhole) {
    TempFolder root;
    ASSERT_FALSE(root.path().empty());
    // Lengths around the first read's 260-unit buffer, in components a file system accepts.
    for (const std::size_t length : {259u, 260u, 261u, 400u}) {
        std::wstring profile = root.path();
        // Adds components of at most 100 units and leaves at least 51 for the last one with its
        // separator. With a root of 60 and a length of 259, 199 are missing: one part takes 101,
        // and the last takes 98, a separator and 97 letters. The root must be shorter than length,
        // since the subtraction is unsigned.
        while (length - profile.size() > 101) {
            const std::size_t part = std::min<std::size_t>(100, length - profile.size() - 52);
            profile += L"\\" + std::wstring(part, L'p');
            // The result is not checked because a shorter length may already have made the same
            // folder; IsDirectory below decides.
            CreateDirectoryW(profile.c_str(), nullptr);
        }
        profile += L"\\" + std::wstring(length - profile.size() - 1, L'q');
        CreateDirectoryW(profile.c_str(), nullptr);
        ASSERT_EQ(profile.size(), length);
        ASSERT_TRUE(IsDirectory(profile)) << length;
        ScopedProfile env(profile);
        EXPECT_EQ(GetShotFolder(), profile + L"\\Pictures\\ZUNO") << length;
        EXPECT_TRUE(IsDirectory(profile + L"\\Pictures\\ZUNO")) << length;
    }
}

} // namespace
