// The console line writer through which every message of the tool goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Format checking of the message arguments on every compiler: GCC under MinGW checks against the
// GNU printf that libstdc++ selects there, clang knows only the plain printf archetype, and MSVC
// takes a SAL annotation on the parameter.
#if defined(__clang__)
#define ZUNO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#elif defined(__GNUC__) && defined(__MINGW32__)
#define ZUNO_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define ZUNO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZUNO_PRINTF_FORMAT(fmt, args)
#endif

#if defined(_MSC_VER)
#include <sal.h>
#define ZUNO_FORMAT_STRING _Printf_format_string_
#else
#define ZUNO_FORMAT_STRING
#endif

// Formats a UTF-8 printf-style format string, writes it and a line feed to standard output, and
// flushes. On a console the line is written as UTF-16 so it reads right under any code page;
// redirected output gets the UTF-8 bytes unchanged. A process without standard output (started
// detached, or with no handle for it) writes nothing.
void LogLine(ZUNO_FORMAT_STRING const char* format, ...) ZUNO_PRINTF_FORMAT(1, 2);

// Writes finished lines one after the other, with no line of another thread in between, the way
// LogLine writes one (a collector on the thread takes them too).
void LogLines(const std::vector<std::string>& lines);

// While one exists on a thread, what LogLine prints on that thread is kept in lines() instead
// of being written, so a shot's lines can be printed together and in order. A collector made
// while another exists on the thread takes the lines until it ends.
class LineCollector {
  public:
    LineCollector();
    ~LineCollector();
    LineCollector(const LineCollector&) = delete;
    LineCollector& operator=(const LineCollector&) = delete;

    std::vector<std::string>& lines() { return lines_; }

  private:
    std::vector<std::string> lines_;
    LineCollector* outer_ = nullptr;
};

// While one exists, every line leaves through a printing thread of its own, in the order it was
// given: a console that blocks its writer (a selection being made in it) then holds up only the
// printing, never the thread that gave the line. One at a time in the process; without one,
// lines are written at once on the calling thread.
class LinePrinter {
  public:
    // write, when set, stands in for the console or file writer (tests hold it up).
    explicit LinePrinter(std::function<void(const std::string&)> write = nullptr);
    // Prints every line given, then ends the thread.
    ~LinePrinter();
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // True once every line given so far has been written, within ms; at once without a printer.
    static bool WaitUntilPrinted(unsigned ms);
};
