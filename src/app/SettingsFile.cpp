// Reading the settings file and turning its lines into arguments.
#include "app/SettingsFile.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "app/AppMessages.h"
#include "common/LogLine.h"
#include "common/ScopeExit.h"

namespace {

// Larger files are no settings file.
constexpr DWORD kMaxSettingsBytes = 1u << 20;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::wstring Utf8ToWide(std::string_view text, bool strict) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), n);
    return wide;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The UTF-8 text in the ANSI code page the command line comes in; false when it is no valid
// UTF-8 or a character has no form there.
bool Utf8ToAnsi(std::string_view text, std::string* ansi) {
    ansi->clear();
    if (text.empty()) {
        return true;
    }
    const std::wstring wide = Utf8ToWide(text, true);
    if (wide.empty()) {
        return false;
    }
    if (GetACP() == CP_UTF8) {
        ansi->assign(text);
        return true;
    }
    const int size = static_cast<int>(wide.size());
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, &lost);
    if (n <= 0 || lost) {
        return false;
    }
    ansi->assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi->data(), n, nullptr,
                        &lost);
    return !lost;
}

// The option a line names, when it is one that takes a value.
std::string ValueOptionOf(std::string_view name) {
    const std::string option = "--" + std::string(name);
    return OptionForms(option) != nullptr ? option : std::string();
}

} // namespace

std::wstring SettingsFilePath() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    if (n == 0) {
        return {};
    }
    std::wstring folder;
    if (n < MAX_PATH) {
        folder.assign(buffer, n);
    } else {
        // Too small: n is the size needed, terminator included.
        folder.assign(n, L'\0');
        const DWORD again = GetEnvironmentVariableW(L"APPDATA", folder.data(), n);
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

std::optional<std::string> ReadSettingsText(const std::wstring& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const ScopeExit close([file] { CloseHandle(file); });
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) == 0 || size.QuadPart > kMaxSettingsBytes) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() &&
        (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr) == 0)) {
        return std::nullopt;
    }
    text.resize(read);
    return text;
}

SettingsArguments SettingsToArguments(const std::string& text, const OptionChecks& checks) {
    SettingsArguments result;
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    int number = 0;
    while (!rest.empty()) {
        ++number;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string_view name = Trimmed(line.substr(0, equals));
        const bool hasValue = equals != std::string_view::npos;
        const std::string_view value = hasValue ? Trimmed(line.substr(equals + 1)) : "";
        // The line as it is shown: what is no UTF-8 becomes U+FFFD.
        const SettingsLineError refused{number, WideToUtf8(Utf8ToWide(line, false)),
                                        ValueOptionOf(name)};
        std::string ansiValue;
        // Dashes are the command line's; the usage and the version are no settings.
        if (name.empty() || name.front() == '-' || name == "help" || name == "version" ||
            !Utf8ToAnsi(value, &ansiValue)) {
            result.bad.push_back(refused);
            continue;
        }
        std::string argument = "--" + std::string(name);
        if (hasValue) {
            argument += "=" + ansiValue;
        }
        const char* const argv[] = {"zuno.exe", argument.c_str()};
        const Options parsed = ParseOptions(2, argv, checks);
        if (!parsed.errors.empty() || !parsed.unknown.empty()) {
            result.bad.push_back(refused);
            continue;
        }
        result.arguments.push_back(std::move(argument));
    }
    return result;
}

std::vector<std::string> WithSettingsFirst(const std::vector<std::string>& settings, int argc,
                                           const char* const* argv) {
    std::vector<std::string> merged;
    merged.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "zuno.exe");
    merged.insert(merged.end(), settings.begin(), settings.end());
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) {
            merged.emplace_back(argv[i]);
        }
    }
    return merged;
}

void ReportSettingsErrors(const std::vector<SettingsLineError>& bad) {
    std::vector<std::string> named; // each option once, in the order of its first bad line
    for (const SettingsLineError& error : bad) {
        LogLine(MSG_SETTINGS_LINE_INVALID, error.line, error.text.c_str());
        bool listed = error.option.empty();
        for (const std::string& option : named) {
            listed = listed || option == error.option;
        }
        if (!listed) {
            named.push_back(error.option);
        }
    }
    for (const std::string& option : named) {
        LogLine("%s", OptionForms(option));
    }
}
