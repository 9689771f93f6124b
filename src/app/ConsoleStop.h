// Ctrl+C, Ctrl+Break and closing the console (and, through the session window, signing out and
// shutting down): stop taking shots, keep the ones taken.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/StopCalls.h"
#include "output/ShotQueue.h"

// Counts the console events an object is handling on the system's thread, so that the object
// ends only after them.
class HandlerCount {
  public:
    void Enter();
    void Leave();
    void WaitIdle();

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int handling_ = 0;
};

// While it exists, console control events go to it (one at a time in the process). The first
// Ctrl+C or Ctrl+Break stops the loop of loopThread and lets queue finish its writes; a second
// one abandons them and ends the process through endProcess. Closing the console stops the loop,
// waits up to budget.writeMs for the writes, abandons what is left and ends the process.
class ConsoleStop {
  public:
    ConsoleStop(DWORD loopThread, ShotQueue& queue, std::function<void(unsigned)> endProcess,
                StopBudget budget);
    // Unregisters, after any event still being handled.
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool Stopping() const { return stopping_.load(); }
    const StopBudget& budget() const { return budget_; }

    // What the system's handler thread calls for each event.
    BOOL Handle(DWORD event);

    // The console closes or the session ends (sign-out, shutdown): stops the loop, waits up to
    // budget.writeMs for the writes and abandons what is left, without ending the process.
    // Safe from any thread.
    void DrainForEnd(const StopBudget& budget);
    // Ends the process as a stop does, with code.
    void EndProcess(unsigned code) { endProcess_(code); }

  private:
    friend BOOL WINAPI ConsoleStopRoutine(DWORD event);
    void RequestStop();

    const DWORD loopThread_;
    ShotQueue& queue_;
    const std::function<void(unsigned)> endProcess_;
    const StopBudget budget_;
    std::atomic<bool> stopping_{false};
    HandlerCount handlers_;
};

// The handler registered with the console; tests call it in place of the system.
BOOL WINAPI ConsoleStopRoutine(DWORD event);

// For --once: while it exists, Ctrl+C, Ctrl+Break or closing the console abandons the write in
// progress (AbandonShotWrites), gives it up to budget.graceMs to remove its temporary file (until
// Done), and ends the process through endProcess.
class OnceStop {
  public:
    OnceStop(std::function<void(unsigned)> endProcess, StopBudget budget);
    ~OnceStop();
    OnceStop(const OnceStop&) = delete;
    OnceStop& operator=(const OnceStop&) = delete;

    // The write has ended, whichever way.
    void Done();
    BOOL Handle(DWORD event);

  private:
    friend BOOL WINAPI OnceStopRoutine(DWORD event);

    const std::function<void(unsigned)> endProcess_;
    const StopBudget budget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    HandlerCount handlers_;
};

// The handler OnceStop registers; tests call it in place of the system.
BOOL WINAPI OnceStopRoutine(DWORD event);

// Ends the process at once with code, after the lines already given (as long as the console
// takes them within the printing margin) and with the console's mode put back.
void EndProcessNow(unsigned code);
