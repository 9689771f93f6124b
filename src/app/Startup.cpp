// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/AppMessages.h"
#include "app/ArgumentText.h"
#include "app/ConsoleStop.h"
#include "app/ExitCodes.h"
#include "app/Follow.h"
#include "app/HotkeyLoop.h"
#include "app/OptionReport.h"
#include "app/SettingsFile.h"
#include "app/ShotDelay.h"
#include "common/LogLine.h"
#include "app/Options.h"
#include "capture/CaptureOpening.h"
#include "capture/CaptureSet.h"
#include "display/MonitorChoice.h"
#include "output/ColourLines.h"
#include "output/GameFolder.h"
#include "output/OutputMessages.h"
#include "output/RunSettings.h"
#include "output/ShotFile.h"
#include "output/ShotRenderer.h"
#include "output/ShotName.h"
#include "output/TakeShot.h"

namespace {

int ExitCodeOf(CaptureOpened opened) {
    switch (opened) {
    case CaptureOpened::Opened:
        return ExitOk;
    case CaptureOpened::NoOutput:
        return ExitNoOutput;
    case CaptureOpened::NoDevice:
        return ExitNoDevice;
    case CaptureOpened::NoPipeline:
        return ExitNoPipeline;
    case CaptureOpened::NoDuplication:
        break;
    }
    return ExitNoDuplication;
}

// The single shot; an exception inside it fails the shot with a line, as the background writer
// does for a hotkey shot, instead of ending the process without one.
bool TakeOnceShot(CaptureContext* capture, ShotRenderer& renderer, const RunSettings& settings,
                  const ShotFlags& flags) {
    if (capture == nullptr) {
        return false;
    }
    try {
        return TakeShot(*capture, renderer, settings, flags);
    } catch (const std::exception& error) {
        try {
            LogLine(MSG_ONCE_SHOT_ERROR, dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                             ? MSG_REASON_NO_MEMORY
                                             : MSG_REASON_INTERNAL);
        } catch (const std::exception&) {
            // Not even the line fits: the exit code says it.
        }
        return false;
    }
}

int RunStages(CaptureSet& set, ShotRenderer& renderer, const RunSettings& settings,
              const Options& options, const StartupHooks& hooks) {
    // What a process that was ended while writing left behind; the folder is not created for it.
    const std::wstring shotFolder = ShotFolderPath(settings.shotFolder);
    int stale = RemoveStaleShotTemps(shotFolder);
    // --by-game writes in the programs' folders, so an ended run may have left them there.
    if (settings.byGame) {
        for (const std::wstring& game : ShotSubfolders(shotFolder)) {
            stale += RemoveStaleShotTemps(game);
        }
    }
    if (stale > 0) {
        LogLine(MSG_STALE_TEMPS_REMOVED, stale);
    }

    // The monitor under the cursor; without --follow it stays the captured one for the run.
    MonitorName monitor;
    if (!CursorMonitor(hooks.monitors, &monitor)) {
        LogLine(MSG_NO_CURSOR_MONITOR);
        return ExitNoMonitor;
    }
    LogLine(MSG_TARGET_MONITOR, monitor.text);

    CaptureContext& start = set.Add();
    const CaptureOpened opened =
        OpenCapture(start, monitor.text, hooks.outputFound, [&settings](const CaptureContext& c) {
            PrintColourLines(c.display, settings.overrides);
            WarnIfWhiteNotBelowPeak(c.display, settings.overrides);
        });
    if (opened != CaptureOpened::Opened) {
        return ExitCodeOf(opened);
    }

    std::optional<MonitorFollower> follower;
    if (options.follow) {
        follower.emplace(set, start, hooks.monitors, hooks.outputFound, settings.overrides);
    }
    const auto captureForPress = [&follower, &start]() -> CaptureContext* {
        return follower ? follower->CaptureForPress() : &start;
    };
    if (options.once) {
        // Ctrl+C during the wait ends the run in order, with no shot.
        if (options.delaySeconds > 0 && !WaitBeforeShot(options.delaySeconds)) {
            return ExitOk;
        }
        // After the wait: --follow takes the monitor the user switched to.
        CaptureContext* capture = captureForPress();
        // The single shot always reports its statistics.
        ShotFlags flags = settings.Flags();
        flags.stats = true;
        // Ctrl+C or closing the console during the write leaves no temporary file behind.
        OnceStop stop(EndProcessNow, SystemStopBudget(SystemStopCalls()));
        const bool written = TakeOnceShot(capture, renderer, settings, flags);
        stop.Done();
        // A failed shot ends at once: its sound must not end with it.
        WaitForShotSound();
        return written ? ExitOk : ExitShotFailed;
    }
    return RunHotkeyLoop(captureForPress, renderer, settings, options.key, HotkeyLoopHooks{});
}

// True when an argument of the command line itself gives option, alone or with "=".
bool CommandLineGives(const std::vector<std::string>& arguments, const std::string& option) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option || arguments[i].rfind(option + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<const char*> Pointers(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    return pointers;
}

// The command line over the settings file; empty when the run goes on, else its exit code.
std::optional<int> ReadOptions(int argc, wchar_t** argv, Options* options) {
    // The parser reads UTF-8 made from the UTF-16 command line without a code page.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i] != nullptr ? ArgumentFromWide(argv[i]) : std::string());
    }
    const std::vector<const char*> given = Pointers(arguments);
    const OptionChecks checks = StartupOptionChecks();
    const Options commandLine = ParseOptions(argc, given.data(), checks);
    // The usage and the version are answered whatever the settings file holds.
    if (commandLine.help || commandLine.version) {
        return ReportCommandLine(commandLine);
    }
    const std::wstring path = SettingsFilePath();
    const SettingsFileText file = ReadSettingsFile(path);
    if (ReportUnusableSettingsFile(path, file.state)) {
        // Its settings are unknown: running without them could shoot to another folder or key.
        ReportCommandLine(commandLine);
        return ExitBadOption;
    }
    SettingsArguments settings = file.state == SettingsFileState::Read
                                     ? SettingsToArguments(file.text, checks)
                                     : SettingsArguments{};
    const std::vector<std::string> merged =
        WithSettingsFirst(settings.arguments, argc, given.data());
    const std::vector<const char*> pointers = Pointers(merged);
    *options = ParseOptions(static_cast<int>(pointers.size()), pointers.data(), checks);
    // A combination refused because of a value from the file is the file's line.
    const std::size_t parsed = options->errors.size();
    CheckOptionCombinations(*options);
    for (std::size_t i = parsed; i < options->errors.size();) {
        const OptionError& error = options->errors[i];
        const SettingsLineError* line = LastLineGiving(settings, error.option);
        if (line == nullptr || CommandLineGives(arguments, error.option)) {
            ++i;
            continue;
        }
        settings.bad.push_back(
            SettingsLineError{line->line, line->text, error.option, error.reason});
        options->errors.erase(options->errors.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Bad values end the run before anything else starts; the file's and the command line's
    // problems are all said at once.
    return ReportCommandLine(*options, settings.bad);
}

} // namespace

int RunStartup(int argc, wchar_t** argv, const StartupHooks& hooks) {
    Options options;
    if (const std::optional<int> ended = ReadOptions(argc, argv, &options)) {
        return *ended;
    }
    // A relative folder means the current folder at start-up, whatever happens to it later.
    const std::wstring folder = ResolveShotFolder(ArgumentToWide(options.dir));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The run's one settings value: everything after this reads it, nothing copies it.
    RunSettings settings;
    // The same calls open the display objects again when the display changes during the run.
    if (hooks.createFactory != nullptr) {
        settings.platform.createFactory = hooks.createFactory;
    }
    settings.platform.createDevice = hooks.createDevice;
    settings.platform.displayConfig = hooks.displayConfig;
    settings.platform.deviceMade = hooks.deviceMade;
    settings.toneMapPixelStage = hooks.toneMapPixelStage;
    settings.overrides.peakNits = options.peakNits;
    settings.overrides.whiteNits = options.whiteNits;
    settings.overrides.exposure = options.exposure;
    settings.hdr = options.hdr;
    settings.raw = options.raw;
    settings.stats = options.stats;
    settings.overrides.curve = options.curve;
    settings.shotFolder = folder;
    settings.clip = options.clip;
    settings.byGame = options.byGame;
    settings.jpeg = options.jpeg;
    settings.jpegQuality = options.quality;
    settings.playSound = options.quiet ? nullptr : hooks.playSound;

    // The tone-mapper's objects live beside the devices and captures they were made for, and
    // outlast them: the set tells it before anything goes. The HDR original's encoder and
    // targets are made only when it is asked for.
    ShotRenderer renderer(settings.KeepsHdrOriginal(), settings.toneMapPixelStage);
    CaptureSetHooks setHooks = renderer.Hooks();
    setHooks.described = [&settings](const CaptureContext& capture) {
        PrintColourLines(capture.display, settings.overrides);
    };
    // Every capture and device of the run, released when it ends.
    CaptureSet set(settings.platform, setHooks);
    return RunStages(set, renderer, settings, options, hooks);
}

int RunStartup(int argc, wchar_t** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
