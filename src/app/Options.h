// Command-line options: the flags, the options with a value, and their parser.
#pragma once

#include <string>

#include "tonemap/ToneCurve.h"

// The hotkey to register: RegisterHotKey's modifier bits (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4,
// MOD_WIN 8) and virtual-key code, and the name the console lines give it.
struct HotkeySpec {
    unsigned modifiers = 0;
    unsigned virtualKey = 0x78; // VK_F9
    std::string name = "F9";
};

// The first refused value: the option as typed before any "=", and the value, empty when it was
// missing or empty.
struct OptionError {
    bool present = false;
    std::string option;
    std::string value;
};

struct Options {
    bool once = false;   // one shot right after start-up, then exit
    bool stats = false;  // statistics after every hotkey shot
    bool raw = false;    // store the desktop frame without tone mapping
    bool hdr = false;    // also store an HDR shot's original as a 16-bit PQ PNG
    bool follow = false; // every shot captures the foreground window's monitor
    HotkeySpec key;      // --key
    std::string dir;     // --dir as given (ANSI code page); empty for the default folder
    // --peak, --white, --exposure for the 8-bit shot's tone curve; 0 when not given.
    float peakNits = 0.0f;
    float whiteNits = 0.0f;
    float exposure = 0.0f;
    ToneCurve curve = ToneCurve::Reinhard; // --curve
    OptionError error; // set when a value was refused; the run must not start then
};

// Compares every argument after the program name exactly with "--once", "--stats", "--raw",
// "--hdr" and "--follow", and with "--key", "--dir", "--peak", "--white", "--exposure", "--curve",
// whose value is the next argument (unless that starts with "--") or follows "=" in the same
// argument. A later value replaces an earlier one; the first bad value is kept in error. Anything
// else is ignored.
Options ParseOptions(int argc, const char* const* argv);

// A --key name: F1-F24, PrintScreen, Pause, ScrollLock, Insert, Home, End, PageUp, PageDown, or
// A-Z / 0-9 after at least one modifier; any of Ctrl+, Alt+, Shift+, Win+ before it, each once,
// in any order and letter case. False for anything else. The name comes out in a fixed form:
// "ctrl+shift+s" gives "Ctrl+Shift+S".
bool ParseHotkeyName(const std::string& text, HotkeySpec* key);

// A finite decimal number, or with allowFraction "a/b" of two, in [low, high]; nothing before or
// after it (no sign other than '-', no space, no unit).
bool ParseNumberInRange(const std::string& text, float low, float high, bool allowFraction,
                        float* value);
