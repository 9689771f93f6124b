// What start-up says about its command line before anything is opened: the usage, the version,
// ignored arguments, refused values; and the warning about a white at or above the peak.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/SettingsFile.h"
#include "display/DisplayDescription.h"
#include "tonemap/ToneCurve.h"

// The checks of ParseOptions that need the system: a --dir value must name a folder that can
// hold the shots (no file in its place, an existing drive, names Windows accepts).
OptionChecks StartupOptionChecks();

// For --help or --version, the usage or the version (exit code 0). Otherwise a line for every bad
// line of the settings file, then for every ignored argument, then for each refused value, and
// what the options named in both take (exit code 8 when a line or a value was refused): all that
// is wrong is said in one run. Empty when the run goes on.
std::optional<int> ReportCommandLine(const Options& options);
std::optional<int> ReportCommandLine(const Options& options,
                                     const std::vector<SettingsLineError>& fileLines);

// After the first colour-space line of the run: a white given with --white at or above the
// curve's peak (given with --peak, or detected on an HDR desktop) leaves the curve flat, so
// everything above white is clipped; one line says so.
void WarnIfWhiteNotBelowPeak(const DisplayDescription& display,
                             const ToneCurveOverrides& overrides);
