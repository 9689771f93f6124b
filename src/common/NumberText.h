// Numbers in console lines as the shortest text that reads back as the same value.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

// 600.5 stays "600.5", 1000 is "1000", 0.0625 "0.0625": nothing is rounded away, and no digits
// are made up beyond what the float holds.
inline std::string ShortestNumberText(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}
