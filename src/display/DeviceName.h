// Comparing GDI device names ("\\.\DISPLAY1") the way Windows treats them: ASCII letters
// without regard to case, every other code unit exactly.
#pragma once

// True when a and b are the same whole string, A to Z equal to a to z. Null equals nothing.
bool SameDeviceName(const wchar_t* a, const wchar_t* b);
