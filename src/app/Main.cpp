// zuno.exe: a thin entry point over the start-up sequence. wmain takes the command line as the
// UTF-16 the user typed; main would get it through the ANSI code page, which rewrites or loses
// every character outside it.
#include "app/Startup.h"

int wmain(int argc, wchar_t** argv) {
    return RunStartup(argc, argv);
}
