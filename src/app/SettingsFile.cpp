// Reading the settings file and turning its lines into arguments.
#include "app/SettingsFile.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "app/AppMessages.h"
#include "app/ArgumentText.h"
#include "common/LogLine.h"
#include "common/ScopeExit.h"
#include "output/ShotName.h"

namespace {

// Larger files are no settings file.
constexpr DWORD kMaxSettingsBytes = 1u << 20;

// Only spaces and tabs count as blank, so a '\r' must be removed before. The result is a view into
// the caller's text and lives no longer than that.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks only has no first character to keep, and substr would throw for npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Text shown for a line: what is no UTF-8 becomes U+FFFD, lone surrogates too.
std::string Shown(std::string_view text) {
    return ShotPathToUtf8(ArgumentToWide(text));
}

bool IsUtf8(std::string_view text) {
    // MultiByteToWideChar fails for a length of 0, which would make empty text look invalid.
    if (text.empty()) {
        return true;
    }
    // With no output buffer the call only counts. The flag makes it return 0 at the first invalid
    // sequence instead of replacing it.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// UTF-16 bytes after the BOM, in the byte order given, as UTF-8; false for an odd byte count.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string* text) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    std::wstring wide(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Without the cast to unsigned char, a byte of 0x80 or more could be negative and spoil
        // the other half of the unit. The bytes 41 00 in little-endian order give (0x00 << 8) |
        // 0x41, the letter A.
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    *text = ArgumentFromWide(wide);
    return true;
}

// The option a line names, when it is one that takes a value.
std::string ValueOptionOf(std::string_view name) {
    // "key" gives "--key", while "once" gives an empty string because a flag takes no value. A
    // name typed with its dashes becomes "----key" and also gives an empty string.
    const std::string option = "--" + std::string(name);
    return OptionForms(option) != nullptr ? option : std::string();
}

} // namespace

std::wstring SettingsFilePath() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    // Without the variable there is no folder to look in. ReadSettingsFile answers the empty path
    // with its default result and no error.
    if (n == 0) {
        return {};
    }
    std::wstring folder;
    // On success n leaves out the terminator, so it is below MAX_PATH; anything else is a size
    // request.
    if (n < MAX_PATH) {
        folder.assign(buffer, n);
    } else {
        // Too small: n is the size needed, terminator included.
        folder.assign(n, L'\0');
        const DWORD again = GetEnvironmentVariableW(L"APPDATA", folder.data(), n);
        // The variable may have changed between the two calls. A result of n or more means it no
        // longer fits and the buffer holds nothing usable.
        if (again == 0 || again >= n) {
            return {};
        }
        folder.resize(again);
    }
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder + L"\\ZUNO\\zuno.ini";
}

SettingsFileText ReadSettingsFile(const std::wstring& path) {
    SettingsFileText result;
    if (path.empty()) {
        return result;
    }
    // Sharing for writing lets the file be opened while another program, such as an editor, holds
    // it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder, no right to read, a file locked by another program: it is there, but unread.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            result.state = SettingsFileState::Unreadable;
        }
        return result;
    }
    const ScopeExit close([file] { CloseHandle(file); });
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) == 0) {
        result.state = SettingsFileState::Unreadable;
        return result;
    }
    // Tested before the buffer is made, so the file cannot force a large allocation and its size
    // fits the DWORD that ReadFile takes. A file of exactly 1048576 bytes is still read.
    if (size.QuadPart > kMaxSettingsBytes) {
        result.state = SettingsFileState::TooLarge;
        return result;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) == 0)) {
        result.state = SettingsFileState::Unreadable;
        return result;
    }
    // ReadFile may deliver fewer bytes than the size asked for, if the file shrank meanwhile. The
    // zeros left at the end would make the text fail the NUL test below.
    bytes.resize(read);
    const std::string_view view = bytes;
    // What Notepad saves as "Unicode" and "Unicode big endian" both start with their BOM.
    bool converted = true;
    // On a file shorter than two bytes substr returns what there is, which equals neither BOM.
    // substr(2) is reached only once both bytes have matched.
    if (view.substr(0, 2) == "\xFF\xFE") {
        converted = Utf16ToUtf8(view.substr(2), false, &result.text);
    } else if (view.substr(0, 2) == "\xFE\xFF") {
        converted = Utf16ToUtf8(view.substr(2), true, &result.text);
    } else {
        // NULs are in no settings line: without a BOM this is UTF-16 or no text at all.
        converted = view.find('\0') == std::string_view::npos;
        // The view points into bytes, so the search for NULs has to come before this move.
        result.text = std::move(bytes);
    }
    result.state = converted ? SettingsFileState::Read : SettingsFileState::NotText;
    if (!converted) {
        result.text.clear();
    }
    return result;
}

bool ReportUnusableSettingsFile(const std::wstring& path, SettingsFileState state) {
    const std::string shown = ShotPathToUtf8(path);
    switch (state) {
    case SettingsFileState::Missing:
    case SettingsFileState::Read:
        // A missing file is normal and a read one is usable, so neither prints anything. True
        // means that a file is there but its settings could not be had.
        return false;
    case SettingsFileState::Unreadable:
        LogLine(MSG_SETTINGS_UNREADABLE, shown.c_str());
        break;
    case SettingsFileState::TooLarge:
        LogLine(MSG_SETTINGS_TOO_LARGE, shown.c_str());
        break;
    case SettingsFileState::NotText:
        LogLine(MSG_SETTINGS_NOT_TEXT, shown.c_str());
        break;
    }
    return true;
}

SettingsArguments SettingsToArguments(const std::string& text, const OptionChecks& checks) {
    SettingsArguments result;
    std::string_view rest = text;
    // Left in place, the BOM would become part of the first line's name, or hide a '#' at its
    // start.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    int number = 0;
    while (!rest.empty()) {
        // Counted before blank lines and comments are skipped, so the number reported is the one
        // an editor shows.
        ++number;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Has to come before Trimmed, which does not remove '\r' and would keep the blanks in
        // front of it.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first '=' divides the line, so a value may contain more of them. Without one, the
        // whole line is the name, as in "once".
        const std::size_t equals = line.find('=');
        const std::string_view name = Trimmed(line.substr(0, equals));
        const bool hasValue = equals != std::string_view::npos;
        const std::string_view value = hasValue ? Trimmed(line.substr(equals + 1)) : "";
        SettingsLineError source{number, Shown(line), ValueOptionOf(name), ""};
        // source is moved away here, so each use must be the last thing done with the line: every
        // call is followed by continue.
        const auto refuse = [&result, &source](std::string reason) {
            source.reason = std::move(reason);
            result.bad.push_back(std::move(source));
        };
        if (!IsUtf8(line)) {
            refuse(MSG_SETTINGS_NO_UTF8);
            continue;
        }
        // Dashes are the command line's; the usage and the version are no settings.
        if (!name.empty() && name.front() == '-') {
            refuse(MSG_SETTINGS_NO_DASHES);
            continue;
        }
        if (name == "help" || name == "version") {
            refuse(MSG_SETTINGS_COMMAND_LINE_ONLY);
            continue;
        }
        // Turns the line into what the command line would hold: "peak = 400" gives the flag
        // "--peak" and the argument "--peak=400".
        const std::string flag = "--" + std::string(name);
        std::string argument = flag;
        if (hasValue) {
            // Appended, not "=" + value: GCC 12 warns falsely (-Wrestrict) on that form.
            argument.push_back('=');
            argument.append(value);
        }
        const char* const argv[] = {"zuno.exe", argument.c_str()};
        // Each line is parsed alone, so "key" without a value is an error and cannot take the next
        // line as its value. The parsed Options only serve as a test; what is kept is the
        // argument's text.
        const Options parsed = ParseOptions(2, argv, checks);
        if (!parsed.errors.empty()) {
            // The same reason the command line gives for the value.
            refuse(parsed.errors.front().reason);
            continue;
        }
        if (!parsed.unknown.empty()) {
            const char* const alone[] = {"zuno.exe", flag.c_str()};
            // Tried again without the value to choose the message: "once=1" is unknown but
            // "--once" is a flag, so the value is to blame. For "foo=1" both attempts fail and the
            // name is.
            const Options asFlag = ParseOptions(2, alone);
            const bool isFlag = hasValue && asFlag.unknown.empty() && asFlag.errors.empty();
            refuse(isFlag ? MSG_SETTINGS_FLAG_TAKES_NO_VALUE : MSG_SETTINGS_UNKNOWN_NAME);
            continue;
        }
        // arguments and lines grow together, so the same index in both means the same line.
        // LastLineGiving depends on this.
        result.arguments.push_back(std::move(argument));
        result.lines.push_back(std::move(source));
    }
    return result;
}

const SettingsLineError* LastLineGiving(const SettingsArguments& settings,
                                        const std::string& option) {
    const SettingsLineError* last = nullptr;
    for (std::size_t i = 0; i < settings.arguments.size() && i < settings.lines.size(); ++i) {
        const std::string& argument = settings.arguments[i];
        // The "=" is part of the comparison, so an option does not match a longer name that begins
        // with it. The search runs on to the end because the last value is the one ParseOptions
        // keeps. The pointer returned is into settings.lines and is null when no line gives the
        // option.
        if (argument == option || argument.rfind(option + "=", 0) == 0) {
            last = &settings.lines[i];
        }
    }
    return last;
}

std::vector<std::string> WithSettingsFirst(const std::vector<std::string>& settings, int argc,
                                           const char* const* argv) {
    std::vector<std::string> merged;
    // Slot 0 has to be filled even without a program name: ParseOptions starts at 1 and would skip
    // the first setting.
    merged.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "zuno.exe");
    // Settings come before the command line, so a value given there replaces the file's. A flag
    // set in the file stays on, since no argument turns one off.
    merged.insert(merged.end(), settings.begin(), settings.end());
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) {
            merged.emplace_back(argv[i]);
        }
    }
    return merged;
}

void PrintSettingsErrors(const std::vector<SettingsLineError>& bad) {
    for (const SettingsLineError& error : bad) {
        // An empty reason means the line's text already shows what is wrong, so the shorter
        // message is used.
        if (error.reason.empty()) {
            LogLine(MSG_SETTINGS_LINE_INVALID, error.line, error.text.c_str());
        } else {
            LogLine(MSG_SETTINGS_LINE_INVALID_BECAUSE, error.line, error.text.c_str(),
                    error.reason.c_str());
        }
    }
}
