// Lines as a printer hands them to the console, passed on to standard output as LogLine writes
// them, so that a test can wait for a line instead of guessing when it came.
#pragma once

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class WatchedLines {
  public:
    // The writer for a LinePrinter or a loop's lineWriter.
    std::function<void(const std::string&)> Writer() {
        return [this](const std::string& line) {
            std::fflush(stdout);
            _setmode(_fileno(stdout), _O_BINARY);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            const std::lock_guard<std::mutex> hold(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // True once count lines starting with head have been written, within ms.
    bool WaitFor(const std::string& head, int count = 1, unsigned ms = 20000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return CountLocked(head) >= count; });
    }
    int Count(const std::string& head) {
        const std::lock_guard<std::mutex> hold(mutex_);
        return CountLocked(head);
    }

  private:
    int CountLocked(const std::string& head) const {
        int n = 0;
        for (const std::string& line : lines_) {
            n += line.rfind(head, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};
