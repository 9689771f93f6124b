// Command-line options: the flags and their parser.
#pragma once

struct Options {
    bool once = false;   // one shot right after start-up, then exit
    bool stats = false;  // statistics after every hotkey shot
    bool raw = false;    // store the desktop frame without tone mapping
    bool hdr = false;    // also store an HDR shot's original as a 16-bit PQ PNG
    bool follow = false; // every shot captures the foreground window's monitor
};

// Compares every argument after the program name exactly with "--once", "--stats", "--raw",
// "--hdr" and "--follow"; anything else is ignored.
Options ParseOptions(int argc, const char* const* argv);
