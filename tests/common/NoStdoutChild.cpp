// Helper program for the LogLine tests: started with no standard output, it logs one line and
// reports through its exit code whether the start really left it without one and how LogLine fared.
#include "common/LogLine.h"
#include "common/NoStdoutChild.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace {

void OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {
    ExitProcess(ChildInvalidParameter);
}

} // namespace

int main() {
    // Either sign is enough: no handle for standard output, or no C runtime descriptor behind it.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && _fileno(stdout) >= 0) {
        return ChildHadStdout;
    }
    _set_invalid_parameter_handler(OnInvalidParameter);
    errno = 0;
    LogLine("[i] \xE7\x9B\xAE\xE6\xA0\x87\xE6\x98\xBE\xE7\xA4\xBA\xE5\x99\xA8 %ls",
            L"\\\\.\\DISPLAY1");
    if (errno == EBADF) {
        return ChildTouchedMissingStdout;
    }
    return ChildDone;
}
