// The console input's mode for the resident run.
#include "app/ConsoleMode.h"

#include <mutex>

namespace {

std::mutex modeLock;
QuickEditOff* current = nullptr;

} // namespace

QuickEditOff::QuickEditOff(const StopCalls& calls) : calls_(calls) {
    DWORD mode = 0;
    if (!calls_.getInputMode || !calls_.setInputMode || !calls_.getInputMode(&mode)) {
        return;
    }
    // QuickEdit is only changed with ENABLE_EXTENDED_FLAGS in the same call.
    const DWORD off = (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
    if (off != mode && calls_.setInputMode(off)) {
        saved_ = mode;
        changed_ = true;
    }
    const std::lock_guard<std::mutex> hold(modeLock);
    current = this;
}

QuickEditOff::~QuickEditOff() {
    const std::lock_guard<std::mutex> hold(modeLock);
    Restore();
    if (current == this) {
        current = nullptr;
    }
}

void QuickEditOff::Restore() {
    if (changed_) {
        changed_ = false;
        // QuickEdit comes back on only through a call that carries ENABLE_EXTENDED_FLAGS too.
        const DWORD back =
            (saved_ & ENABLE_QUICK_EDIT_MODE) != 0 ? saved_ | ENABLE_EXTENDED_FLAGS : saved_;
        calls_.setInputMode(back);
    }
}

void QuickEditOff::RestoreNow() {
    const std::lock_guard<std::mutex> hold(modeLock);
    if (current != nullptr) {
        current->Restore();
    }
}
