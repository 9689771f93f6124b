// A one-way gate between test threads: closed until opened, then open for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Gate {
  public:
    void Open() {
        const std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // True when the gate opened within ms; a test that waits in vain fails instead of hanging.
    bool Wait(unsigned ms = 20000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_; });
    }
    bool IsOpen() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return open_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};
