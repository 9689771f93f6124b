// GDI device name comparison.
#include "display/DeviceName.h"

namespace {
wchar_t FoldAscii(wchar_t c) {
    // L'D' becomes 68 - 65 + 97 = 100, L'd'.
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}
} // namespace

bool SameDeviceName(const wchar_t* a, const wchar_t* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (;; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) {
            return false;
        }
        // Both units matched, so this terminator ends both names; a mere prefix has already failed
        // above.
        if (*a == L'\0') {
            return true;
        }
    }
}
