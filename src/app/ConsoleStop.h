// Ctrl+C, Ctrl+Break and closing the console in resident mode: stop taking shots, keep the
// ones taken.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "output/ShotQueue.h"

// How long the console's closing waits for the writes before it abandons the rest: Windows ends
// the process about five seconds after the close.
constexpr unsigned kCloseWriteMs = 3500;
// How long writes in progress get to remove their temporary files when stopping at once.
constexpr unsigned kAbandonGraceMs = 1000;

// While it exists, console control events go to it (one at a time in the process). The first
// Ctrl+C or Ctrl+Break stops the loop of loopThread and lets queue finish its writes; a second
// one abandons them and ends the process through endProcess. Closing the console stops the loop,
// waits up to kCloseWriteMs for the writes, abandons what is left and ends the process.
class ConsoleStop {
  public:
    ConsoleStop(DWORD loopThread, ShotQueue& queue, std::function<void(unsigned)> endProcess);
    // Unregisters, after any event still being handled.
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool Stopping() const { return stopping_.load(); }

    // What the system's handler thread calls for each event.
    BOOL Handle(DWORD event);

  private:
    friend BOOL WINAPI ConsoleStopRoutine(DWORD event);
    void RequestStop();

    const DWORD loopThread_;
    ShotQueue& queue_;
    const std::function<void(unsigned)> endProcess_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    int handling_ = 0;
};

// The handler registered with the console; tests call it in place of the system.
BOOL WINAPI ConsoleStopRoutine(DWORD event);

// Ends the process at once with code, after the lines already printed.
void EndProcessNow(unsigned code);
