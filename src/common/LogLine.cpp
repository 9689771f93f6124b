// Console output: UTF-16 to a real console, UTF-8 bytes to files and pipes.
#include "common/LogLine.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Shot writers and the hotkey thread print at the same time; every line is written whole.
std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

thread_local LineCollector* collector = nullptr;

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

} // namespace

LineCollector::LineCollector() : outer_(collector) {
    collector = this;
}

LineCollector::~LineCollector() {
    collector = outer_;
}

void LogLines(const std::vector<std::string>& lines) {
    if (lines.empty() || !HasStdout()) {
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
    const std::lock_guard<std::mutex> hold(OutputLock());
    WriteLine(line);
}
