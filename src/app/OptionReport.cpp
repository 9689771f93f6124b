// Start-up's lines about the command line, and the checks of values that need the system.
#include "app/OptionReport.h"

#include <windows.h>

#include <vector>

#include "app/AppMessages.h"
#include "app/ArgumentText.h"
#include "app/ExitCodes.h"
#include "common/LogLine.h"
#include "output/ColourLines.h"
#include "output/ShotFolderCheck.h"
#include "output/ShotName.h"

#ifndef ZUNO_PROJECT_VERSION
#error "ZUNO_PROJECT_VERSION comes from project(VERSION), as the version resource's does"
#endif

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "\\server" or "\\server\" alone: a network path needs its share before it names a folder.
bool IsServerWithoutShare(const std::wstring& path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
        return false;
    }
    // "\\?\" and "\\.\" are the system's own forms, judged by the checks after this one.
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
        return false;
    }
    std::size_t at = 2;
    while (at < path.size() && !IsSeparator(path[at])) {
        ++at; // the server's name
    }
    while (at < path.size() && IsSeparator(path[at])) {
        ++at;
    }
    return at == path.size();
}

// Why a --dir value names no folder for the shots; empty when it does.
std::string DirProblem(const std::string& value) {
    const std::wstring typed = ArgumentToWide(value);
    if (IsServerWithoutShare(typed)) {
        return MSG_DIR_SERVER_WITHOUT_SHARE;
    }
    const std::wstring folder = ResolveShotFolder(typed);
    if (folder.empty()) {
        return MSG_DIR_UNREADABLE;
    }
    switch (CheckShotFolder(folder)) {
    case ShotFolderProblem::None:
        return {};
    case ShotFolderProblem::NotAFolder:
        return MSG_DIR_NOT_A_FOLDER;
    case ShotFolderProblem::NoDrive:
        return MSG_DIR_NO_DRIVE;
    case ShotFolderProblem::RefusedName:
        break;
    }
    return MSG_DIR_REFUSED_NAME;
}

// An argument as the console shows it; a lone surrogate shows as U+FFFD.
std::string Shown(const std::string& argument) {
    return ShotPathToUtf8(ArgumentToWide(argument));
}

// Adds option to names unless it is there already.
void AddOnce(std::vector<std::string>& names, const std::string& option) {
    for (const std::string& name : names) {
        if (name == option) {
            return;
        }
    }
    names.push_back(option);
}

} // namespace

OptionChecks StartupOptionChecks() {
    OptionChecks checks;
    checks.dir = DirProblem;
    return checks;
}

std::optional<int> ReportCommandLine(const Options& options) {
    return ReportCommandLine(options, {});
}

std::optional<int> ReportCommandLine(const Options& options,
                                     const std::vector<SettingsLineError>& fileLines) {
    // Asking for help is answered whatever else the line holds.
    if (options.help) {
        LogLine("%s", MSG_USAGE);
        return ExitOk;
    }
    if (options.version) {
        LogLine(MSG_VERSION, ZUNO_PROJECT_VERSION);
        return ExitOk;
    }
    PrintSettingsErrors(fileLines);
    for (const std::string& argument : options.unknown) {
        LogLine(MSG_UNKNOWN_OPTION,
                argument.empty() ? MSG_EMPTY_ARGUMENT : Shown(argument).c_str());
    }
    if (options.errors.empty() && fileLines.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> refused; // each option once, in the order of its first refusal
    for (const SettingsLineError& line : fileLines) {
        if (!line.option.empty()) {
            AddOnce(refused, line.option);
        }
    }
    for (const OptionError& error : options.errors) {
        const std::string value =
            error.value.empty() ? MSG_OPTION_VALUE_MISSING : Shown(error.value);
        if (error.reason.empty()) {
            LogLine(MSG_OPTION_INVALID, error.option.c_str(), value.c_str());
        } else {
            LogLine(MSG_OPTION_INVALID_BECAUSE, error.option.c_str(), value.c_str(),
                    error.reason.c_str());
        }
        AddOnce(refused, error.option);
    }
    for (const std::string& option : refused) {
        if (const char* forms = OptionForms(option)) {
            LogLine("%s", forms);
        }
    }
    return ExitBadOption;
}

void WarnIfWhiteNotBelowPeak(const DisplayDescription& display,
                             const ToneCurveOverrides& overrides) {
    // An SDR desktop detects no peak: only a given one counts there.
    const bool peakKnown = overrides.peakNits > 0.0f || display.colorMode != ColorMode::Sdr;
    const ToneCurveValues curve = CurveValuesOf(overrides, display.whiteNits, display.peakNits);
    if (overrides.whiteNits > 0.0f && peakKnown && curve.whiteNits >= curve.peakNits) {
        LogLine(MSG_WHITE_NOT_BELOW_PEAK);
    }
}
