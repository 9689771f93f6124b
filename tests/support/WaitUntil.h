// Waiting in a test for a condition another thread makes true, with a deadline that only a
// fault reaches: the test then fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True once condition holds, asked every few milliseconds; false when ms passed first.
inline bool WaitUntil(const std::function<bool()>& condition, unsigned ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
