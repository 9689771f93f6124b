// Command-line options: the three flags and their parser.
#pragma once

struct Options {
    bool once = false;  // one shot right after start-up, then exit
    bool stats = false; // statistics after every hotkey shot
    bool raw = false;   // store the desktop frame without tone mapping
};

// Compares every argument after the program name exactly with "--once", "--stats" and "--raw";
// anything else is ignored.
Options ParseOptions(int argc, const char* const* argv);
