// A scope-exit guard: runs a clean-up action when the scope ends, unless it was disarmed first.
#pragma once

#include <utility>

template <typename F> class [[nodiscard]] ScopeExit {
  public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() {
        if (armed_) {
            f_();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // Keeps the action from running: used once the guarded work has succeeded.
    void release() { armed_ = false; }

  private:
    F f_;
    bool armed_ = true;
};
