// Console output: UTF-16 to a real console, UTF-8 bytes to files and pipes.
#include "common/LogLine.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Shot writers and the hotkey thread print at the same time; every line is written whole.
std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

thread_local LineCollector* collector = nullptr;

// The lines on their way to the printing thread. Givers hold the lock only to queue a line; the
// printer never holds it while it writes.
struct PrintQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> lines;
    std::function<void(const std::string&)> write;
    std::thread thread;
    bool active = false;
    bool ending = false;
    std::uint64_t given = 0;
    std::uint64_t printed = 0;
};

PrintQueue& Printing() {
    static PrintQueue queue;
    return queue;
}

// A detached process, or one started with a null, invalid or stale handle for it, has no
// standard output: the C runtime then has no open descriptor behind stdout (_fileno may give a
// negative value), and handing that to its descriptor calls ends the process through the
// invalid-parameter handler.
bool HasStdout() {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return false;
    }
    return _fileno(stdout) >= 0;
}

bool StdoutIsConsole(HANDLE* handle) {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetConsoleMode(h, &mode) == 0) {
        return false;
    }
    *handle = h;
    return true;
}

// Writes one finished UTF-8 line to the console as UTF-16; false if the console refused it.
bool WriteConsoleLine(HANDLE console, const std::string& line) {
    std::wstring wide;
    if (!line.empty()) {
        int n =
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        if (n <= 0) {
            return false;
        }
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
    }
    wide.push_back(L'\n');
    const wchar_t* p = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD written = 0;
        if (WriteConsoleW(console, p, left, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

// The line's UTF-8 bytes and one line feed on descriptor 1. Text mode would turn the line feed
// into CR LF; binary mode is set every time, since descriptor 1 may have been redirected.
void WriteBytes(const std::string& line) {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One finished line to standard output; the caller holds the output lock.
void WriteLine(const std::string& line) {
    // A console gets UTF-16, so the line reads right under any code page; files, pipes and a
    // console that refuses the line get the UTF-8 bytes.
    HANDLE console = nullptr;
    if (StdoutIsConsole(&console)) {
        // Anything the C library still buffers must come first.
        std::fflush(stdout);
        if (WriteConsoleLine(console, line)) {
            return;
        }
    }
    WriteBytes(line);
}

// Queues the lines for the printing thread; false when there is none.
bool GiveToPrinter(const std::vector<std::string>& lines) {
    PrintQueue& queue = Printing();
    const std::lock_guard<std::mutex> hold(queue.lock);
    if (!queue.active) {
        return false;
    }
    queue.lines.insert(queue.lines.end(), lines.begin(), lines.end());
    queue.given += lines.size();
    queue.changed.notify_all();
    return true;
}

void WriteToStdout(const std::string& line) {
    if (!HasStdout()) {
        return;
    }
    const std::lock_guard<std::mutex> hold(OutputLock());
    WriteLine(line);
}

void PrintLines() {
    PrintQueue& queue = Printing();
    std::unique_lock<std::mutex> lock(queue.lock);
    for (;;) {
        queue.changed.wait(lock, [&] { return queue.ending || !queue.lines.empty(); });
        if (queue.lines.empty()) {
            return;
        }
        std::deque<std::string> batch;
        batch.swap(queue.lines);
        lock.unlock();
        for (const std::string& line : batch) {
            queue.write(line);
        }
        lock.lock();
        queue.printed += batch.size();
        queue.changed.notify_all();
    }
}

} // namespace

LinePrinter::LinePrinter(std::function<void(const std::string&)> write) {
    PrintQueue& queue = Printing();
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.write = write ? std::move(write) : WriteToStdout;
    queue.ending = false;
    try {
        queue.thread = std::thread(PrintLines);
        queue.active = true;
    } catch (const std::system_error&) {
        // No thread: lines are written at once, as without a printer.
    }
}

LinePrinter::~LinePrinter() {
    PrintQueue& queue = Printing();
    {
        const std::lock_guard<std::mutex> hold(queue.lock);
        queue.ending = true;
        queue.changed.notify_all();
    }
    if (queue.thread.joinable()) {
        queue.thread.join();
    }
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.active = false;
    queue.write = nullptr;
}

bool LinePrinter::WaitUntilPrinted(unsigned ms) {
    PrintQueue& queue = Printing();
    std::unique_lock<std::mutex> lock(queue.lock);
    const std::uint64_t target = queue.given;
    return !queue.active || queue.changed.wait_for(lock, std::chrono::milliseconds(ms),
                                                   [&] { return queue.printed >= target; });
}

LineCollector::LineCollector() : outer_(collector) {
    collector = this;
}

LineCollector::~LineCollector() {
    collector = outer_;
}

void LogLines(const std::vector<std::string>& lines) {
    if (collector != nullptr) {
        collector->lines().insert(collector->lines().end(), lines.begin(), lines.end());
        return;
    }
    if (lines.empty() || GiveToPrinter(lines) || !HasStdout()) {
        return;
    }
    const std::lock_guard<std::mutex> hold(OutputLock());
    for (const std::string& line : lines) {
        WriteLine(line);
    }
}

void LogLine(ZUNO_FORMAT_STRING const char* format, ...) {
    if (collector == nullptr && !HasStdout()) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        line.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(n));
    }
    va_end(args);

    if (collector != nullptr) {
        collector->lines().push_back(std::move(line));
        return;
    }
    if (GiveToPrinter({line})) {
        return;
    }
    const std::lock_guard<std::mutex> hold(OutputLock());
    WriteLine(line);
}
