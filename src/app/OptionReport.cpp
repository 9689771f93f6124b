// Start-up's lines about the command line, and the checks of values that need the system.
#include "app/OptionReport.h"

#include <windows.h>

#include <vector>

#include "app/AppMessages.h"
#include "app/ExitCodes.h"
#include "common/LogLine.h"
#include "output/ColourLines.h"
#include "output/ShotFolderCheck.h"
#include "output/ShotName.h"

#ifndef ZUNO_PROJECT_VERSION
#error "ZUNO_PROJECT_VERSION comes from project(VERSION), as the version resource's does"
#endif

namespace {

// Why a --dir value names no folder for the shots; empty when it does.
std::string DirProblem(const std::string& value) {
    const std::wstring folder = ResolveShotFolder(ArgumentToWide(value));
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

// An argument as the console shows it: UTF-8 from the ANSI code page.
std::string Shown(const std::string& argument) {
    return ShotPathToUtf8(ArgumentToWide(argument));
}

} // namespace

OptionChecks StartupOptionChecks() {
    OptionChecks checks;
    checks.dir = DirProblem;
    return checks;
}

std::wstring ArgumentToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::optional<int> ReportCommandLine(const Options& options) {
    // Asking for help is answered whatever else the line holds.
    if (options.help) {
        LogLine("%s", MSG_USAGE);
        return ExitOk;
    }
    if (options.version) {
        LogLine(MSG_VERSION, ZUNO_PROJECT_VERSION);
        return ExitOk;
    }
    for (const std::string& argument : options.unknown) {
        LogLine(MSG_UNKNOWN_OPTION, Shown(argument).c_str());
    }
    if (options.errors.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> refused; // each option once, in the order of its first refusal
    for (const OptionError& error : options.errors) {
        const std::string value =
            error.value.empty() ? MSG_OPTION_VALUE_MISSING : Shown(error.value);
        if (error.reason.empty()) {
            LogLine(MSG_OPTION_INVALID, error.option.c_str(), value.c_str());
        } else {
            LogLine(MSG_OPTION_INVALID_BECAUSE, error.option.c_str(), value.c_str(),
                    error.reason.c_str());
        }
        bool listed = false;
        for (const std::string& option : refused) {
            listed = listed || option == error.option;
        }
        if (!listed) {
            refused.push_back(error.option);
        }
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
