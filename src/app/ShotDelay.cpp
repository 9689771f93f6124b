// The wait of --delay, ended early by the console's stop events.
#include "app/ShotDelay.h"

#include <atomic>

#include "app/AppMessages.h"
#include "common/LogLine.h"
#include "common/ScopeExit.h"

namespace {

// The event of the wait in progress; null when none runs.
std::atomic<HANDLE> gStopWait{nullptr};

} // namespace

BOOL WINAPI ShotDelayRoutine(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    const HANDLE stop = gStopWait.load();
    if (stop == nullptr) {
        return FALSE;
    }
    SetEvent(stop);
    return TRUE;
}

bool WaitBeforeShot(int seconds) {
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop == nullptr) {
        // Without an event nothing can end the wait early; the wait itself still happens.
        LogLine(MSG_DELAY_WAITING, seconds);
        Sleep(static_cast<DWORD>(seconds) * 1000);
        return true;
    }
    gStopWait.store(stop);
    SetConsoleCtrlHandler(ShotDelayRoutine, TRUE);
    const ScopeExit done([stop] {
        SetConsoleCtrlHandler(ShotDelayRoutine, FALSE);
        gStopWait.store(nullptr);
        CloseHandle(stop);
    });
    LogLine(MSG_DELAY_WAITING, seconds);
    return WaitForSingleObject(stop, static_cast<DWORD>(seconds) * 1000) == WAIT_TIMEOUT;
}
