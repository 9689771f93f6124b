// The settings file %APPDATA%\ZUNO\zuno.ini: its lines as command-line arguments that the real
// command line can override.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"

// A line the run cannot take: its number (from 1) and its text as UTF-8.
struct SettingsLineError {
    int line = 0;
    std::string text;
    std::string option; // the option it names, when it is one with a value; else empty
};

struct SettingsArguments {
    std::vector<std::string> arguments; // "--key=F10", "--follow", in the ANSI code page
    std::vector<SettingsLineError> bad;
};

// %APPDATA%\ZUNO\zuno.ini; empty when APPDATA is unset or empty.
std::wstring SettingsFilePath();

// The file's text, or nothing when it does not exist or cannot be read.
std::optional<std::string> ReadSettingsText(const std::wstring& path);

// One option a line without the dashes, "name" or "name = value" (spaces around both optional),
// blank lines and lines starting with "#" skipped, UTF-8 with or without a BOM, CR LF or LF.
// A line that the parser refuses as an argument (an unknown name, a bad or missing value, a value
// after a flag), "help" and "version" (no settings), and a value that is no valid UTF-8 or has no
// form in the ANSI code page, are bad.
SettingsArguments SettingsToArguments(const std::string& text, const OptionChecks& checks);

// The command line with the settings' arguments before its own, so that its values come later and
// win; argv[0] stays first.
std::vector<std::string> WithSettingsFirst(const std::vector<std::string>& settings, int argc,
                                           const char* const* argv);

// Prints every bad line and then what each option named there takes; the run ends with exit 8.
void ReportSettingsErrors(const std::vector<SettingsLineError>& bad);
