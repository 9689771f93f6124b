// WIC's PNG encoder, the benchmarks' reference: the tool's shot files were once written this way.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <string>

// Encodes width x height pixels of format (32bppBGRA or 64bppRGBA, rows pitch bytes apart)
// straight to a PNG file at path with WIC's encoder at its defaults. Needs a COM apartment.
bool WicEncodePng(const void* pixels, std::uint32_t pitch, std::uint32_t width,
                  std::uint32_t height, const WICPixelFormatGUID& format, const std::wstring& path);
