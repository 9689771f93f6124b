// Command-line options: the flags, the options with a value, and their parser.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tonemap/ToneCurve.h"

// The hotkey to register: RegisterHotKey's modifier bits (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4,
// MOD_WIN 8) and virtual-key code, and the name the console lines give it.
struct HotkeySpec {
    unsigned modifiers = 0;
    unsigned virtualKey = 0x78; // VK_F9
    std::string name = "F9";
};

// A refused value: the option as typed before any "=", the value (empty when it was missing or
// empty), and why, where the value alone does not say it (UTF-8; empty otherwise).
struct OptionError {
    std::string option;
    std::string value;
    std::string reason;
};

struct Options {
    bool help = false;    // --help, -h or /?: the usage, and nothing is opened
    bool version = false; // --version: the version, and nothing is opened
    bool once = false;    // one shot right after start-up, then exit
    bool stats = false;   // statistics after every hotkey shot
    bool raw = false;     // store the desktop frame without tone mapping
    bool hdr = false;     // also store an HDR shot's original as a 16-bit PQ PNG
    bool follow = false;  // every shot captures the foreground window's monitor
    bool quiet = false;   // no shutter or error sound
    bool clip = false;    // every 8-bit shot also goes to the clipboard
    bool byGame = false;  // every shot goes to a subfolder named after the program in front
    bool jpeg = false;    // every shot a JPEG (with a gain map on HDR frames) instead of a PNG
    HotkeySpec key;       // --key
    std::string dir;      // --dir as given, in UTF-8; empty for the default folder
    // --peak, --white, --exposure for the 8-bit shot's tone curve; 0 when not given.
    float peakNits = 0.0f;
    float whiteNits = 0.0f;
    float exposure = 0.0f;
    ToneCurve curve = ToneCurve::Reinhard; // --curve
    int delaySeconds = 0;                  // --delay: seconds before the --once shot; 0 for none
    int quality = 90;                      // --quality: the JPEG's, 50 to 100
    // Every refused value, in the order given; the run must not start when there is one.
    std::vector<OptionError> errors;
    // The arguments that are no option, in the order given; they are ignored.
    std::vector<std::string> unknown;
};

// What the parser cannot judge by the text alone. dir gets every --dir value that is not empty
// and returns why it names no usable folder, or an empty string when it does.
struct OptionChecks {
    std::function<std::string(const std::string& dir)> dir;
};

// Compares every argument after the program name exactly with the flags ("--once", "--stats",
// "--raw", "--hdr", "--follow", "--quiet", "--clip", "--by-game", "--jpeg", "--help", "-h", "/?",
// "--version") and with the options that take a value ("--key", "--dir", "--peak", "--white",
// "--exposure", "--curve", "--delay", "--quality"), whose value is the next argument
// (unless that starts with "--") or follows "=" in the same argument. A later value replaces an
// earlier one; every bad value is kept in errors, and anything else in unknown.
Options ParseOptions(int argc, const char* const* argv);
Options ParseOptions(int argc, const char* const* argv, const OptionChecks& checks);

// Adds to options.errors what is refused only together with the rest of the command line: a
// --delay without --once.
void CheckOptionCombinations(Options& options);

// The names of the options that take a value, in the order the usage lists them.
std::vector<std::string> ValueOptionNames();

// The line saying what option takes ("[i] --key 可用：…"); null for an option without a value.
const char* OptionForms(const std::string& option);

// A --key name: F1-F24, PrintScreen, Pause, ScrollLock, Insert, Home, End, PageUp, PageDown, or
// A-Z / 0-9 after at least one modifier; any of Ctrl+, Alt+, Shift+, Win+ before it, each once,
// in any order and letter case. F12 needs a modifier too: alone it is the debugger's. False for
// anything else, with why in *reason where the name alone does not say it. The name comes out in
// a fixed form: "ctrl+shift+s" gives "Ctrl+Shift+S".
bool ParseHotkeyName(const std::string& text, HotkeySpec* key);
bool ParseHotkeyName(const std::string& text, HotkeySpec* key, std::string* reason);

// True for a key with the Win modifier: Windows keeps such combinations for itself, so a refused
// registration is Windows', not another program's.
bool IsWindowsKeyCombination(const HotkeySpec& key);

// A finite decimal number, or with allowFraction "a/b" of two, in [low, high]; nothing before or
// after it (no sign other than a leading '-' of a decimal, no space, no unit). A fraction takes no
// sign and no zero denominator.
bool ParseNumberInRange(const std::string& text, float low, float high, bool allowFraction,
                        float* value);
