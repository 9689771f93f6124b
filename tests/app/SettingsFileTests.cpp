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

// Runs a command line through the same merge and parse steps with the settings put before it. args
// is taken by value because the program name is inserted at its front, where argv has it.
Options ParseMerged(const std::vector<std::string>& settings, std::vector<const char*> args) {
    args.insert(args.begin(), "zuno.exe");
    const std::vector<std::string> merged =
        WithSettingsFirst(settings, static_cast<int>(args.size()), args.data());
    // The pointers refer to the strings in merged, so merged must stay unchanged and alive until
    // ParseOptions returns. No null follows the last entry, unlike in main's argv; the count alone
    // marks the end.
    std::vector<const char*> pointers;
    for (const std::string& argument : merged) {
        pointers.push_back(argument.c_str());
    }
    return ParseOptions(static_cast<int>(pointers.size()), pointers.data());
}

// Writes bytes to path, replacing what is there.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // The handle was opened without sharing, so it has to be closed before the code under test can
    // open the same file.
    CloseHandle(h);
}

} // namespace

TEST(SettingsFile, LinesBecomeArgumentsAndBadLinesAreNamedByNumber) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> arguments;
        std::vector<int> badLines;
    };
    // A hex escape goes on for as long as hex digits follow. "\xBFpeak" and "\xBFhdr" work because
    // p and h are none, but "follow" right after a BOM would need the literal split in two.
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
        // With the default OptionChecks the line dir = D:\Shots is accepted whether or not the
        // machine has that drive. StartupOptionChecks() would look at the real disk.
        const SettingsArguments read = SettingsToArguments(c.text, OptionChecks{});
        // Good lines are kept in file order even when others are refused: "key = F99" followed by
        // "key = F10" gives one argument and one bad line.
        EXPECT_EQ(read.arguments, c.arguments);
        std::vector<int> bad;
        for (const SettingsLineError& error : read.bad) {
            bad.push_back(error.line);
        }
        EXPECT_EQ(bad, c.badLines);
    }
}

// A file stands where dir wants a folder, which only the checks used at start-up notice. The line
// before it must still come through.
TEST(SettingsFile, TheDirCheckOfStartUpRefusesItsLine) {
    TempFolder folder;
    const std::wstring file = folder.path() + L"\\notes.txt";
    WriteBytes(file, "");
    // The settings text is UTF-8 while the temporary path is wide, so the path is converted before
    // it goes into a line.
    const std::string dir = ShotPathToUtf8(file);
    const SettingsArguments read =
        SettingsToArguments("hdr\ndir = " + dir + "\n", StartupOptionChecks());
    EXPECT_EQ(read.arguments, std::vector<std::string>{"--hdr"});
    // An ASSERT, because the lines below index bad[0].
    ASSERT_EQ(read.bad.size(), 1u);
    EXPECT_EQ(read.bad[0].line, 2);
    // The text is the line without its line break, and the option carries the dashes of the
    // command line although the file has none.
    EXPECT_EQ(read.bad[0].text, "dir = " + dir);
    EXPECT_EQ(read.bad[0].option, "--dir");
}

TEST(SettingsFile, BadLinesArePrintedWithTheirTextThenWhatEachOptionTakes) {
    const SettingsArguments read =
        SettingsToArguments("key = F99\r\nfolow\n# fine\nkey=F0\npeak = 5 \n", OptionChecks{});
    LogCapture log;
    // Options{} has no errors of its own, so everything printed comes from the bad lines.
    EXPECT_EQ(ReportCommandLine(Options{}, read.bad), std::optional<int>(8));
    EXPECT_EQ(log.Take(), "[x] zuno.ini 第 1 行无效：key = F99\n"
                          "[x] zuno.ini 第 2 行无效：folow（没有这个选项，名字的拼写和大小写要和 "
                          "--help 列的一样）\n"
                          "[x] zuno.ini 第 4 行无效：key=F0\n"
                          "[x] zuno.ini 第 5 行无效：peak = 5\n" +
                              std::string(OptionForms("--key")) + "\n" + OptionForms("--peak") +
                              "\n");
}

TEST(SettingsFile, ARefusedLineSaysWhyAsTheCommandLineWould) {
    TempFolder folder;
    const std::wstring file = folder.path() + L"\\notes.txt";
    WriteBytes(file, "");
    const std::string onFile = "dir = " + ShotPathToUtf8(file);
    struct Case {
        std::string line;
        std::string reason;  // in the line's brackets; empty for none
        bool commandLineToo; // the command line refuses the value with the same reason
    };
    // The cases run with the start-up checks, so the first one needs a machine without a drive Q:.
    // Cases marked true must be written as "name = value" with one space after the '=', because
    // the loop cuts the value out at that place.
    const std::vector<Case> cases = {
        {"dir = Q:\\x", "没有这个驱动器", true},
        {onFile, "路径上已有同名的文件，不是文件夹", true},
        {"dir = C:\\a|b",
         "Windows 不允许的名字：不能含 < > : \" | ? *，也不能是 CON、NUL 这类保留名", true},
        {"dir = \\\\server", "网络路径要写到共享文件夹，如 \\\\服务器\\共享\\截图", true},
        {"key = F12", "F12 单独按时留给调试器，Windows 不让注册，请加修饰键或换键", true},
        {"key = F99", "", true},
        {"follow = yes", "这个选项不带值，只写名字", false},
        {"Follow", "没有这个选项，名字的拼写和大小写要和 --help 列的一样", false},
        {"--follow", "设置文件里的选项名前面不带 --", false},
        {"help", "只能在命令行上用", false},
        {"key = F\xFF", "不是有效的 UTF-8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SettingsArguments read = SettingsToArguments(c.line + "\n", StartupOptionChecks());
        ASSERT_EQ(read.bad.size(), 1u);
        EXPECT_EQ(read.bad[0].reason, c.reason);
        // The same reason as the command line's, for the values the command line judges too.
        if (c.commandLineToo) {
            // For "dir = Q:\x" the '=' is at index 4, so the value starts at 6 and the argument
            // becomes --dir=Q:\x.
            const std::string value = c.line.substr(c.line.find('=') + 2);
            const std::string argument = read.bad[0].option + "=" + value;
            const char* const argv[] = {"zuno.exe", argument.c_str()};
            // The same checks as for the file; with the default ones the dir values would not be
            // judged against the disk.
            const Options given = ParseOptions(2, argv, StartupOptionChecks());
            ASSERT_EQ(given.errors.size(), 1u);
            EXPECT_EQ(given.errors[0].reason, c.reason);
        }
        // Created after the parsing, so that it takes just the report of this one line.
        LogCapture log;
        ReportCommandLine(Options{}, read.bad);
        // A byte that is not UTF-8 is printed as the replacement character U+FFFD, whose UTF-8
        // form is EF BF BD.
        const std::string shown =
            c.line.find('\xFF') != std::string::npos ? "key = F\xEF\xBF\xBD" : c.line;
        // An empty reason leaves out the brackets as well, as for "key = F99", where the forms of
        // the option say enough.
        const std::string first = "[x] zuno.ini 第 1 行无效：" + shown +
                                  (c.reason.empty() ? "" : "（" + c.reason + "）") + "\n";
        // Only the beginning is compared, because the forms of the option may follow and differ
        // from case to case.
        EXPECT_EQ(log.Take().substr(0, first.size()), first);
    }
}

TEST(SettingsFile, TheCommandLineOverridesTheFile) {
    // The form SettingsToArguments produces: value options joined with '='. The command lines
    // below also use the form with the value as a separate argument, so overriding must work
    // across both.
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
        // The file's arguments come first and the later value of an option wins. In the last case
        // --key=Alt+F1 replaces F10, while the peak of 600 and the delay of 5 stay.
        const Options options = ParseMerged(file, c.args);
        EXPECT_TRUE(options.errors.empty());
        EXPECT_EQ(options.key.name, c.key);
        EXPECT_EQ(options.peakNits, c.peak);
        EXPECT_EQ(options.delaySeconds, c.delay);
        // No command line here mentions follow, so a flag from the file must survive the merge
        // each time.
        EXPECT_TRUE(options.follow);
    }
    // The program name stays first and is never taken for an option.
    const char* const argv[] = {"C:\\zuno.exe", "--hdr"};
    // The expected vector stands in parentheses because the macro would otherwise take the commas
    // inside its braces as separators between arguments.
    EXPECT_EQ(WithSettingsFirst({"--follow"}, 2, argv),
              (std::vector<std::string>{"C:\\zuno.exe", "--follow", "--hdr"}));
}

TEST(SettingsFile, LivesInTheZunoFolderOfAppData) {
    {
        // The trailing backslash must not be doubled in the result. Each case has its own block so
        // that one ScopedAppData is gone before the next is made.
        const ScopedAppData appData(L"C:\\Users\\Anna\\AppData\\Roaming\\");
        EXPECT_EQ(SettingsFilePath(), L"C:\\Users\\Anna\\AppData\\Roaming\\ZUNO\\zuno.ini");
    }
    {
        // 303 characters, more than MAX_PATH (260), so a fixed buffer of that size would not hold
        // the path.
        const std::wstring longFolder = L"C:\\" + std::wstring(300, L'a');
        const ScopedAppData appData(longFolder.c_str());
        EXPECT_EQ(SettingsFilePath(), longFolder + L"\\ZUNO\\zuno.ini");
    }
    {
        // Without the folder there is no path at all, rather than a relative one. ReadSettingsFile
        // reports such an empty path as Missing, as a later test checks.
        const ScopedAppData appData(nullptr);
        EXPECT_EQ(SettingsFilePath(), L"");
    }
}

namespace {

// "hdr\r\ndir = 日本\r\n" as UTF-16 in the byte order asked for, after its BOM.
std::string Utf16File(bool bigEndian) {
    // The BOM is the first character of the text, so the loop puts it in the right byte order with
    // the rest: FF FE for little endian, FE FF for big endian.
    const std::wstring text = L"\xFEFFhdr\r\ndir = \x65E5\x672C\r\n";
    std::string bytes;
    for (const wchar_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        // The braces build a string of exactly these two chars; parentheses would select the
        // constructor that takes a count and a char. For 0x65E5, little endian gives E5 65. ASCII
        // letters give a zero byte, which the string keeps.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

} // namespace

TEST(SettingsFile, IsReadAsUtf8OrUtf16WithABomAndOtherwiseSaysWhyNot) {
    TempFolder folder;
    const std::wstring file = folder.path() + L"\\zuno.ini";
    struct Case {
        const char* what;
        std::string bytes;
        SettingsFileState state;
        std::string text;
    };
    // UTF-8 comes back unchanged, BOM included, and SettingsToArguments skips the BOM later.
    // UTF-16 loses its BOM in the conversion, so wanted starts at hdr.
    const std::string utf8 = "\xEF\xBB\xBFhdr\r\n";
    const std::string wanted = "hdr\r\ndir = \xE6\x97\xA5\xE6\x9C\xAC\r\n";
    // The size limit is inclusive: 1048576 bytes are read and one more is TooLarge. Each refused
    // file must also leave the text empty. substr(2) cuts off just the two BOM bytes, and the
    // appended "x" leaves half a UTF-16 unit at the end.
    const std::vector<Case> cases = {
        {"UTF-8 with a BOM, as it stands", utf8, SettingsFileState::Read, utf8},
        {"an empty file", "", SettingsFileState::Read, ""},
        {"UTF-16 LE", Utf16File(false), SettingsFileState::Read, wanted},
        {"UTF-16 BE", Utf16File(true), SettingsFileState::Read, wanted},
        {"UTF-16 LE without its BOM", Utf16File(false).substr(2), SettingsFileState::NotText, ""},
        {"UTF-16 with an odd byte", Utf16File(false) + "x", SettingsFileState::NotText, ""},
        {"exactly 1 MiB", std::string(1u << 20, '#'), SettingsFileState::Read,
         std::string(1u << 20, '#')},
        {"a byte over 1 MiB", std::string((1u << 20) + 1, '#'), SettingsFileState::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One file serves all the cases, since WriteBytes truncates whatever the previous case
        // left.
        WriteBytes(file, c.bytes);
        const SettingsFileText read = ReadSettingsFile(file);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.text, c.text);
    }
    // A lone surrogate of a UTF-16 file is refused like bytes that are no UTF-8.
    WriteBytes(file, std::string("\xFF\xFE"
                                 "d\0i\0r\0=\0\x00\xD8\n\0",
                                 14));
    const SettingsFileText lone = ReadSettingsFile(file);
    // Reading succeeds here; the damage is found only when the lines are parsed, so it costs that
    // one line and not the whole file.
    ASSERT_EQ(lone.state, SettingsFileState::Read);
    const SettingsArguments loneLines = SettingsToArguments(lone.text, OptionChecks{});
    ASSERT_EQ(loneLines.bad.size(), 1u);
    EXPECT_EQ(loneLines.bad[0].reason, "不是有效的 UTF-8");

    // A missing file and a missing folder are different errors to Windows, but both mean there are
    // no settings.
    EXPECT_EQ(ReadSettingsFile(folder.path() + L"\\missing.ini").state, SettingsFileState::Missing);
    EXPECT_EQ(ReadSettingsFile(folder.path() + L"\\missing\\zuno.ini").state,
              SettingsFileState::Missing);
    EXPECT_EQ(ReadSettingsFile(L"").state, SettingsFileState::Missing);
    // A folder in the file's place is there but cannot be read.
    EXPECT_EQ(ReadSettingsFile(folder.path()).state, SettingsFileState::Unreadable);
}

TEST(SettingsFile, AFileThatGivesNoSettingsGetsOneLineNamingIt) {
    // The character outside ASCII checks that the wide path is printed as UTF-8. The state is
    // passed in by hand, so no such file has to exist.
    const std::wstring path = L"C:\\Users\\\x5F20\\zuno.ini";
    struct Case {
        SettingsFileState state;
        std::string line; // empty for none
    };
    // Missing and Read print nothing: having no settings file is normal, and the bad lines of a
    // readable one are reported through ReportCommandLine.
    const std::vector<Case> cases = {
        {SettingsFileState::Missing, ""},
        {SettingsFileState::Read, ""},
        {SettingsFileState::Unreadable, "[x] 设置文件 C:\\Users\\张\\zuno.ini "
                                        "读不了（是文件夹，或没有读取权限）：改好或删掉它再启动\n"},
        {SettingsFileState::TooLarge,
         "[x] 设置文件 C:\\Users\\张\\zuno.ini 超过 1 MiB，不是设置文件：改好或删掉它再启动\n"},
        {SettingsFileState::NotText, "[x] 设置文件 C:\\Users\\张\\zuno.ini 不是 UTF-8 文本（没有 "
                                     "BOM 的 UTF-16？）：用记事本另存为 UTF-8 再启动\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        LogCapture log;
        // The result is true exactly when a line was printed, so the expected value follows from
        // the expected text.
        EXPECT_EQ(ReportUnusableSettingsFile(path, c.state), !c.line.empty());
        EXPECT_EQ(log.Take(), c.line);
    }
}
