// Console control events of the resident loop.
#include "app/ConsoleStop.h"

#include <cstdio>
#include <utility>

namespace {

std::mutex registrationLock;
ConsoleStop* current = nullptr;

// What Windows' own handling of Ctrl+C gives a process.
constexpr unsigned kControlCExit = 0xC000013Au;

} // namespace

ConsoleStop::ConsoleStop(DWORD loopThread, ShotQueue& queue,
                         std::function<void(unsigned)> endProcess)
    : loopThread_(loopThread), queue_(queue), endProcess_(std::move(endProcess)) {
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        current = this;
    }
    // Without a console there are no events; nothing else depends on it.
    SetConsoleCtrlHandler(ConsoleStopRoutine, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(ConsoleStopRoutine, FALSE);
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        current = nullptr;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return handling_ == 0; });
}

void ConsoleStop::RequestStop() {
    stopping_.store(true);
    queue_.Stop();
    // Wakes the loop's GetMessage, which then sees Stopping.
    PostThreadMessageW(loopThread_, WM_NULL, 0, 0);
}

BOOL ConsoleStop::Handle(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (!stopping_.load()) {
            RequestStop();
            return TRUE;
        }
        queue_.Abandon(kAbandonGraceMs);
        endProcess_(kControlCExit);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        RequestStop();
        if (!queue_.WaitUntilWritten(kCloseWriteMs)) {
            queue_.Abandon(kAbandonGraceMs);
        }
        endProcess_(0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL WINAPI ConsoleStopRoutine(DWORD event) {
    ConsoleStop* stop = nullptr;
    {
        const std::lock_guard<std::mutex> hold(registrationLock);
        stop = current;
        if (stop == nullptr) {
            return FALSE;
        }
        const std::lock_guard<std::mutex> count(stop->mutex_);
        ++stop->handling_;
    }
    const BOOL handled = stop->Handle(event);
    const std::lock_guard<std::mutex> count(stop->mutex_);
    --stop->handling_;
    stop->idle_.notify_all();
    return handled;
}

void EndProcessNow(unsigned code) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), code);
}
