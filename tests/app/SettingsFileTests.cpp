// The settings file: its lines as arguments, the lines it refuses, and the command line over it.
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/OptionReport.h"
#include "output/ShotName.h"
#include "output/ShotTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedAppData.h"

namespace {

Options ParseMerged(const std::vector<std::string>& settings, std::vector<const char*> args) {
    args.insert(args.begin(), "zuno.exe");
    const std::vector<std::string> merged =
        WithSettingsFirst(settings, static_cast<int>(args.size()), args.data());
    std::vector<const char*> pointers;
    for (const std::string& argument : merged) {
        pointers.push_back(argument.c_str());
    }
    return ParseOptions(static_cast<int>(pointers.size()), pointers.data());
}

} // namespace

TEST(SettingsFile, LinesBecomeArgumentsAndBadLinesAreNamedByNumber) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> arguments;
        std::vector<int> badLines;
    };
    const std::vector<Case> cases = {
        {"the example",
         "key = F10\ndir = D:\\Shots\nfollow\nhdr\n",
         {"--key=F10", "--dir=D:\\Shots", "--follow", "--hdr"},
         {}},
        {"comments, blank lines, CR LF, spaces and tabs",
         "# my settings\r\n\r\n  \t\r\n  key=ctrl+shift+s \r\n\t# dir = x\r\nstats\t\r\n",
         {"--key=ctrl+shift+s", "--stats"},
         {}},
        {"a BOM before the first line",
         "\xEF\xBB\xBFpeak = 600\nclip",
         {"--peak=600", "--clip"},
         {}},
        {"a BOM only at the start", "follow\n\xEF\xBB\xBFhdr\n", {"--follow"}, {2}},
        {"every new option",
         "quiet\nclip\nby-game\nonce\ndelay = 5\ncurve = natural\n",
         {"--quiet", "--clip", "--by-game", "--once", "--delay=5", "--curve=natural"},
         {}},
        {"an unknown name", "folow\nhdr\n", {"--hdr"}, {1}},
        {"a bad value", "key = F99\nkey = F10\n", {"--key=F10"}, {1}},
        {"a value missing", "key\nkey =\nwhite=\n", {}, {1, 2, 3}},
        {"a value after a flag", "follow = yes\nhdr=\n", {}, {1, 2}},
        {"dashes are the command line's", "--follow\n-h\n", {}, {1, 2}},
        {"the usage and the version are no settings", "help\nversion\n", {}, {1, 2}},
        {"a letter case the parser refuses", "Follow\nKEY = F10\n", {}, {1, 2}},
        {"no UTF-8 in a value", "key = F\xFF\n", {}, {1}},
        {"an empty name", "= F10\n", {}, {1}},
        {"an empty file", "", {}, {}},
        {"only a BOM", "\xEF\xBB\xBF", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsArguments read = SettingsToArguments(c.text, OptionChecks{});
        EXPECT_EQ(read.arguments, c.arguments);
        std::vector<int> bad;
        for (const SettingsLineError& error : read.bad) {
            bad.push_back(error.line);
        }
        EXPECT_EQ(bad, c.badLines);
    }
}

TEST(SettingsFile, TheDirCheckOfStartUpRefusesItsLine) {
    TempFolder folder;
    const std::wstring file = folder.path() + L"\\notes.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const std::string dir = ShotPathToUtf8(file);
    const SettingsArguments read =
        SettingsToArguments("hdr\ndir = " + dir + "\n", StartupOptionChecks());
    EXPECT_EQ(read.arguments, std::vector<std::string>{"--hdr"});
    ASSERT_EQ(read.bad.size(), 1u);
    EXPECT_EQ(read.bad[0].line, 2);
    EXPECT_EQ(read.bad[0].text, "dir = " + dir);
    EXPECT_EQ(read.bad[0].option, "--dir");
}

TEST(SettingsFile, BadLinesArePrintedWithTheirTextThenWhatEachOptionTakes) {
    const SettingsArguments read =
        SettingsToArguments("key = F99\r\nfolow\n# fine\nkey=F0\npeak = 5 \n", OptionChecks{});
    LogCapture log;
    ReportSettingsErrors(read.bad);
    EXPECT_EQ(log.Take(), "[x] zuno.ini 第 1 行无效：key = F99\n"
                          "[x] zuno.ini 第 2 行无效：folow\n"
                          "[x] zuno.ini 第 4 行无效：key=F0\n"
                          "[x] zuno.ini 第 5 行无效：peak = 5\n" +
                              std::string(OptionForms("--key")) + "\n" + OptionForms("--peak") +
                              "\n");
}

TEST(SettingsFile, TheCommandLineOverridesTheFile) {
    const std::vector<std::string> file = {"--key=F10", "--peak=600", "--follow", "--delay=5"};
    struct Case {
        const char* what;
        std::vector<const char*> args;
        const char* key;
        float peak;
        int delay;
    };
    const std::vector<Case> cases = {
        {"nothing given", {}, "F10", 600.0f, 5},
        {"values given", {"--key", "F11", "--peak=700", "--delay", "9"}, "F11", 700.0f, 9},
        {"only one", {"--once", "--key=Alt+F1"}, "Alt+F1", 600.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Options options = ParseMerged(file, c.args);
        EXPECT_TRUE(options.errors.empty());
        EXPECT_EQ(options.key.name, c.key);
        EXPECT_EQ(options.peakNits, c.peak);
        EXPECT_EQ(options.delaySeconds, c.delay);
        EXPECT_TRUE(options.follow);
    }
    // The program name stays first and is never taken for an option.
    const char* const argv[] = {"C:\\zuno.exe", "--hdr"};
    EXPECT_EQ(WithSettingsFirst({"--follow"}, 2, argv),
              (std::vector<std::string>{"C:\\zuno.exe", "--follow", "--hdr"}));
}

TEST(SettingsFile, LivesInTheZunoFolderOfAppData) {
    {
        const ScopedAppData appData(L"C:\\Users\\Anna\\AppData\\Roaming\\");
        EXPECT_EQ(SettingsFilePath(), L"C:\\Users\\Anna\\AppData\\Roaming\\ZUNO\\zuno.ini");
    }
    {
        const std::wstring longFolder = L"C:\\" + std::wstring(300, L'a');
        const ScopedAppData appData(longFolder.c_str());
        EXPECT_EQ(SettingsFilePath(), longFolder + L"\\ZUNO\\zuno.ini");
    }
    {
        const ScopedAppData appData(nullptr);
        EXPECT_EQ(SettingsFilePath(), L"");
    }
    TempFolder folder;
    EXPECT_FALSE(ReadSettingsText(folder.path() + L"\\missing.ini").has_value());
    EXPECT_FALSE(ReadSettingsText(L"").has_value());
    const std::wstring file = folder.path() + L"\\zuno.ini";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char text[] = "\xEF\xBB\xBFhdr\r\n";
    DWORD written = 0;
    WriteFile(h, text, sizeof(text) - 1, &written, nullptr);
    CloseHandle(h);
    EXPECT_EQ(ReadSettingsText(file), std::optional<std::string>(text));
}
