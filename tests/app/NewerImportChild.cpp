// A program that imports a function Windows 10 gained only in version 1703: the packager must
// refuse it, as a loader before 1703 refuses to start it.
#include <windows.h>

int main() {
    return SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ? 0 : 1;
}
