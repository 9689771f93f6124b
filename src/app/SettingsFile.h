// The settings file %APPDATA%\ZUNO\zuno.ini: its lines as command-line arguments that the real
// command line can override.
#pragma once

#include <string>
#include <vector>

#include "app/Options.h"

// A line of the file: its number (from 1) and its text as UTF-8; for a refused line also the
// option it names when that takes a value (else empty), and why, as the command line would say
// it (empty where the line alone says it).
struct SettingsLineError {
    int line = 0;
    std::string text;
    std::string option;
    std::string reason;
};

struct SettingsArguments {
    std::vector<std::string> arguments;   // "--key=F10", "--follow", in UTF-8
    std::vector<SettingsLineError> lines; // the line each argument came from, reason empty
    std::vector<SettingsLineError> bad;
};

// %APPDATA%\ZUNO\zuno.ini; empty when APPDATA is unset or empty.
std::wstring SettingsFilePath();

enum class SettingsFileState {
    Missing,    // no file there (or no APPDATA): the run goes on without one
    Read,       // text holds it as UTF-8
    Unreadable, // there but cannot be opened or read: a folder, no right to read it
    TooLarge,   // over 1 MiB, which no settings file is
    NotText,    // UTF-16 without a byte-order mark, or other bytes with NULs in them
};

struct SettingsFileText {
    SettingsFileState state = SettingsFileState::Missing;
    std::string text;
};

// The file's text in UTF-8: UTF-8 as it stands (a BOM included), UTF-16 LE or BE after its BOM
// converted (a lone surrogate kept, and so later refused as no UTF-8).
SettingsFileText ReadSettingsFile(const std::wstring& path);

// One line for a file that is there but gives no settings, naming it; nothing for Missing and
// Read. The run must then end with exit 8, as for a bad line.
bool ReportUnusableSettingsFile(const std::wstring& path, SettingsFileState state);

// One option a line without the dashes, "name" or "name = value" (spaces around both optional),
// blank lines and lines starting with "#" skipped, UTF-8 with or without a BOM, CR LF or LF.
// A line that the parser refuses as an argument (an unknown name, a bad or missing value, a value
// after a flag), "help" and "version" (no settings), and a line that is no valid UTF-8, are bad.
SettingsArguments SettingsToArguments(const std::string& text, const OptionChecks& checks);

// The line of the file that last gave option ("--delay"), or null when none did.
const SettingsLineError* LastLineGiving(const SettingsArguments& settings,
                                        const std::string& option);

// The command line with the settings' arguments before its own, so that its values come later and
// win; argv[0] stays first.
std::vector<std::string> WithSettingsFirst(const std::vector<std::string>& settings, int argc,
                                           const char* const* argv);

// Prints a line for every bad line of the file: its number, its text and why.
void PrintSettingsErrors(const std::vector<SettingsLineError>& bad);
