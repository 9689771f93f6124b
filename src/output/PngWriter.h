// Writing mapped 8-bit BGRA pixels as a PNG file through WIC.
#pragma once

#include <cstdint>
#include <string>

// Encodes width x height BGRA pixels (rows rowPitch bytes apart) as a PNG at path.
// True when the file was written completely; a failure leaves no file behind.
bool WritePng(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
              std::uint32_t height, const std::wstring& path);
