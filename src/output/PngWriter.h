// Writing mapped 8-bit BGRA pixels as an 8-bit RGBA PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "output/PngFile.h"

// Encodes width x height BGRA pixels (rows rowPitch bytes apart) as a PNG at path.
// True when the file was written completely; a failure prints one line naming the step that
// failed and its HRESULT, and leaves no file behind.
// An existing file is never replaced: when path is taken, the first free name with "_2", "_3"
// and so on before ".png" is used. writtenPath, if given, receives the path actually written.
// With a partnerSuffix, a name is used only when the same name with that suffix before ".png"
// is free as well, so that a file written next under that name shares its number.
// buffers, when given, are the writer's own, kept from one shot to the next.
bool WritePng(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
              std::uint32_t height, const std::wstring& path, std::wstring* writtenPath = nullptr,
              const std::wstring& partnerSuffix = {}, PngBuffers* buffers = nullptr);

// For tests: in the next WritePng, step fails with this HRESULT (a full disk at FileWrite or
// Commit, short memory at Stream or Encoder, ...).
void FailNextPngStepForTesting(PngWriteStep step, std::int32_t hresult);
// For tests: the next WritePng fails at its last write, the end of the file, with this HRESULT,
// as a full disk would after the image data went to the file.
void FailNextPngCommitForTesting(std::int32_t hresult);
