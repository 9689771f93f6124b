// The command line's UTF-16 arguments as the UTF-8 text the option parser reads, and back, with
// no code page in between: every path Windows takes comes through as typed.
#pragma once

#include <string>
#include <string_view>

// UTF-8 for every character; a lone surrogate, which Windows names may hold, is kept in the same
// three-byte form as the others (WTF-8), so that ArgumentToWide gives it back unchanged.
std::string ArgumentFromWide(std::wstring_view text);

// The inverse of ArgumentFromWide, also for UTF-8 from the settings file; a byte that starts no
// valid sequence becomes U+FFFD.
std::wstring ArgumentToWide(std::string_view text);
