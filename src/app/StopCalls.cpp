// The system calls of the stop paths and the time Windows allows them.
#include "app/StopCalls.h"

#include <algorithm>

namespace {

// One of the system's time-outs in milliseconds; false when unreadable or 0.
bool ReadTimeout(UINT action, unsigned* ms) {
    UINT value = 0;
    if (SystemParametersInfoW(action, 0, &value, 0) == 0 || value == 0) {
        return false;
    }
    *ms = value;
    return true;
}

// The budget for the time-out read, or Windows' default when there is none.
StopBudget BudgetOf(const std::function<bool(unsigned* ms)>& timeout) {
    unsigned ms = kDefaultHungAppTimeoutMs;
    if (!timeout || !timeout(&ms)) {
        ms = kDefaultHungAppTimeoutMs;
    }
    return StopBudgetFor(ms);
}

} // namespace

StopCalls SystemStopCalls() {
    StopCalls calls;
    calls.getInputMode = [](DWORD* mode) {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        return input != nullptr && input != INVALID_HANDLE_VALUE &&
               GetConsoleMode(input, mode) != 0;
    };
    calls.setInputMode = [](DWORD mode) {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        return input != nullptr && input != INVALID_HANDLE_VALUE &&
               SetConsoleMode(input, mode) != 0;
    };
    calls.hungAppTimeout = [](unsigned* ms) { return ReadTimeout(SPI_GETHUNGAPPTIMEOUT, ms); };
    calls.waitToKillTimeout = [](unsigned* ms) {
        return ReadTimeout(SPI_GETWAITTOKILLTIMEOUT, ms);
    };
    calls.blockShutdown = [](HWND window, const wchar_t* reason) {
        return ShutdownBlockReasonCreate(window, reason) != 0;
    };
    calls.unblockShutdown = [](HWND window) { return ShutdownBlockReasonDestroy(window) != 0; };
    return calls;
}

StopBudget StopBudgetFor(unsigned hungAppTimeoutMs) {
    const unsigned usable =
        hungAppTimeoutMs > kStopPrintMarginMs ? hungAppTimeoutMs - kStopPrintMarginMs : 0;
    StopBudget budget;
    // A short timeout is shared: abandoning must still get its part.
    budget.graceMs = std::min(kAbandonGraceMs, usable / 2);
    budget.writeMs = usable - budget.graceMs;
    return budget;
}

StopBudget SystemStopBudget(const StopCalls& calls) {
    return BudgetOf(calls.hungAppTimeout);
}

StopBudget SessionStopBudget(const StopCalls& calls) {
    return BudgetOf(calls.waitToKillTimeout);
}
