// The console line writer through which every message of the tool goes.
#pragma once

#if defined(__GNUC__)
#if defined(__MINGW32__)
#define ZUNO_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define ZUNO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif
#else
#define ZUNO_PRINTF_FORMAT(fmt, args)
#endif

// Formats a UTF-8 printf-style format string, writes it and a line feed to standard output, and
// flushes. On a console the line is written as UTF-16 so it reads right under any code page;
// redirected output gets the UTF-8 bytes unchanged.
void LogLine(const char* format, ...) ZUNO_PRINTF_FORMAT(1, 2);
