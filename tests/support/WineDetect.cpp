// Tells Wine from Windows by Wine's own export in ntdll.
#include "support/WineDetect.h"

#include <windows.h>

const char* WineVersion() {
    // ntdll is loaded into every process, so no library is loaded or released here.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return nullptr;
    }
    using GetVersionFn = const char*(__cdecl*)();
    const auto get = reinterpret_cast<GetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return get != nullptr ? get() : nullptr;
}

bool RunningUnderWine() {
    return WineVersion() != nullptr;
}
