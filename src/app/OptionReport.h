// What start-up says about its command line before anything is opened: the usage, the version,
// ignored arguments, refused values; and the warning about a white at or above the peak.
#pragma once

#include <optional>
#include <string>

#include "app/Options.h"
#include "display/DisplayDescription.h"
#include "tonemap/ToneCurve.h"

// The checks of ParseOptions that need the system: a --dir value must name a folder that can
// hold the shots (no file in its place, an existing drive, names Windows accepts).
OptionChecks StartupOptionChecks();

// A command-line value, which comes in the ANSI code page, as UTF-16.
std::wstring ArgumentToWide(const std::string& text);

// Prints a line for every ignored argument, then, for --help or --version, the usage or the
// version (exit code 0), or, when values were refused, a line for each and what those options
// take (exit code 8). Empty when the run goes on.
std::optional<int> ReportCommandLine(const Options& options);

// After the first colour-space line of the run: a white given with --white at or above the
// curve's peak (given with --peak, or detected on an HDR desktop) leaves the curve flat, so
// everything above white is clipped; one line says so.
void WarnIfWhiteNotBelowPeak(const DisplayDescription& display,
                             const ToneCurveOverrides& overrides);
