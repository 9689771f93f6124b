// Tells Wine from Windows by Wine's own export in ntdll.
#include "support/WineDetect.h"

#include <windows.h>

bool RunningUnderWine() {
    // ntdll is loaded into every process, so no library is loaded or released here.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
