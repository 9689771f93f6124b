// Console control events of the resident loop and of --once.
#include "app/ConsoleStop.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "app/ConsoleMode.h"
#include "app/ExitCodes.h"
#include "common/LogLine.h"
#include "output/ShotFile.h"

namespace {

// Guards both pointers below. HandleCounted holds it only to look the object up and count the
// event, not while the event is handled.
std::mutex registrationLock;
ConsoleStop* current = nullptr;
OnceStop* currentOnce = nullptr;

// What Windows' own handling of Ctrl+C gives a process.
constexpr unsigned kControlCExit = 0xC000013Au;

// One event for the object registered now, if any, counted so that its end waits for it.
template <typename Stop>
BOOL HandleCounted(Stop* const& registered, HandlerCount Stop::*handlers, DWORD event) {
    // registered is a reference to the global pointer, so it is read here under the lock and not
    // earlier, when the caller passed it.
    Stop* stop = nullptr;
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        stop = registered;
        // FALSE passes the event on to the next handler in the process's list.
        if (stop == nullptr) {
            return FALSE;
        }
        (stop->*handlers).Enter();
    }
    const BOOL handled = stop->Handle(event);
    (stop->*handlers).Leave();
    return handled;
}

} // namespace

void HandlerCount::Enter() {
    const std::lock_guard<std::mutex> hold(mutex_);
    ++handling_;
}

void HandlerCount::Leave() {
    const std::lock_guard<std::mutex> hold(mutex_);
    --handling_;
    // Notified with the mutex held, so a waiter cannot return and let this object end before the
    // call is made.
    idle_.notify_all();
}

void HandlerCount::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return handling_ == 0; });
}

ConsoleStop::ConsoleStop(DWORD loopThread, ShotQueue& queue,
                         std::function<void(unsigned)> endProcess, StopBudget budget)
    : loopThread_(loopThread), queue_(queue), endProcess_(std::move(endProcess)), budget_(budget) {
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        // Set before the routine is registered, so that the first event already finds the object.
        current = this;
    }
    // Without a console there are no events; nothing else depends on it.
    SetConsoleCtrlHandler(ConsoleStopRoutine, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(ConsoleStopRoutine, FALSE);
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        // Cleared before the wait: an event that comes later finds null, and one that came earlier
        // is already counted, so the count cannot rise again after WaitIdle has seen 0.
        current = nullptr;
    }
    handlers_.WaitIdle();
}

void ConsoleStop::RequestStop() {
    // Set before the message is posted, so that the loop, once woken, finds it true.
    stopping_.store(true);
    queue_.Stop();
    // Wakes the loop's GetMessage, which then sees Stopping.
    PostThreadMessageW(loopThread_, WM_NULL, 0, 0);
}

void ConsoleStop::DrainForEnd(const StopBudget& budget) {
    RequestStop();
    if (!queue_.WaitUntilWritten(budget.writeMs)) {
        queue_.Abandon(budget.graceMs);
    }
}

BOOL ConsoleStop::Handle(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // DrainForEnd sets the flag too, so a Ctrl+C after it counts as a second one.
        if (!stopping_.load()) {
            RequestStop();
            return TRUE;
        }
        queue_.Abandon(budget_.graceMs);
        endProcess_(kControlCExit);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Windows ends the process once a close event's handler returns, so the writes are waited
        // for in here.
        DrainForEnd(budget_);
        endProcess_(0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL WINAPI ConsoleStopRoutine(DWORD event) {
    return HandleCounted(current, &ConsoleStop::handlers_, event);
}

OnceStop::OnceStop(std::function<void(unsigned)> endProcess, StopBudget budget)
    : endProcess_(std::move(endProcess)), budget_(budget) {
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        currentOnce = this;
    }
    SetConsoleCtrlHandler(OnceStopRoutine, TRUE);
}

OnceStop::~OnceStop() {
    // Releases an event still waiting in Handle, which would otherwise hold up WaitIdle for the
    // rest of its grace time.
    Done();
    SetConsoleCtrlHandler(OnceStopRoutine, FALSE);
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        currentOnce = nullptr;
    }
    handlers_.WaitIdle();
}

void OnceStop::Done() {
    const std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
    changed_.notify_all();
}

BOOL OnceStop::Handle(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        // The write stops at its next step and removes its temporary file on its way out.
        AbandonShotWrites();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A Done that came first ends the wait at once, as done_ is tested before sleeping;
            // after graceMs the process is ended regardless.
            changed_.wait_for(lock, std::chrono::milliseconds(budget_.graceMs),
                              [&] { return done_; });
        }
        endProcess_(event == CTRL_CLOSE_EVENT ? static_cast<unsigned>(ExitShotFailed)
                                              : kControlCExit);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL WINAPI OnceStopRoutine(DWORD event) {
    return HandleCounted(currentOnce, &OnceStop::handlers_, event);
}

void EndProcessNow(unsigned code) {
    // TerminateProcess runs no destructors and flushes no stdio buffers, so the lines, the console
    // mode and stdout are seen to first.
    LinePrinter::WaitUntilPrinted(kStopPrintMarginMs);
    QuickEditOff::RestoreNow();
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), code);
}
