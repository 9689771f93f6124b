// The system calls of the stop paths, as values: tests put in what Windows would do where Wine
// does not (QuickEdit, the time-outs, the shutdown block reason).
#pragma once

#include <windows.h>

#include <functional>

struct StopCalls {
    // The console input's mode; false without a console.
    std::function<bool(DWORD* mode)> getInputMode;
    std::function<bool(DWORD mode)> setInputMode;
    // How long Windows waits for a program before it counts as hung (and a closing console's
    // process is ended); false when it cannot be read.
    std::function<bool(unsigned* ms)> hungAppTimeout;
    // How long Windows waits for a program at sign-out or shutdown before it ends it; false when
    // it cannot be read.
    std::function<bool(unsigned* ms)> waitToKillTimeout;
    // The reason shown while a sign-out or shutdown waits for window, and its removal.
    std::function<bool(HWND window, const wchar_t* reason)> blockShutdown;
    std::function<bool(HWND window)> unblockShutdown;
};

// The real calls: the process's standard input, SystemParametersInfo, ShutdownBlockReason*.
StopCalls SystemStopCalls();

// How long a stop that Windows times gives the writers, and then the writes it abandons.
struct StopBudget {
    unsigned writeMs = 0; // for the shots to be written
    unsigned graceMs = 0; // for abandoned writes to remove their temporary files
};

// What Windows gives when either time-out cannot be read (both are 5 s by default).
constexpr unsigned kDefaultHungAppTimeoutMs = 5000;
// Kept back from the system's time for the last lines to be printed.
constexpr unsigned kStopPrintMarginMs = 500;
// The most the abandoned writes get; stopping between bands of rows takes milliseconds.
constexpr unsigned kAbandonGraceMs = 1000;

// The budget within hungAppTimeoutMs: the margin for printing off, then the grace, the rest for
// writing (3.5 s and 1 s of Windows' default 5 s).
StopBudget StopBudgetFor(unsigned hungAppTimeoutMs);

// The budget of a closing console: within the hung-app timeout, read through calls.
StopBudget SystemStopBudget(const StopCalls& calls);

// The budget of a session's end: within the time Windows waits for a program at sign-out or
// shutdown, read through calls.
StopBudget SessionStopBudget(const StopCalls& calls);
