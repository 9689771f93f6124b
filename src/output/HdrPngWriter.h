// Writing a mapped 16-bit PQ image as a 16-bit RGB PNG that says so (cICP, mDCV, cLLI).
#pragma once

#include <cstdint>
#include <string>

#include "output/PngFile.h"

// What the file tells a viewer about the image beyond its pixels. Chromaticities are CIE 1931
// x, y in 0..1 as DXGI_OUTPUT_DESC1 gives them ([0] = x, [1] = y); luminances are in nits.
struct HdrImageInfo {
    bool displayKnown = false; // the display's colour volume below was read from the system
    float redPrimary[2] = {};
    float greenPrimary[2] = {};
    float bluePrimary[2] = {};
    float whitePoint[2] = {};
    float maxLuminance = 0.0f;
    float minLuminance = 0.0f;
    double maxCllNits = 0.0;  // the image's brightest pixel
    double maxFallNits = 0.0; // the image's average brightness
};

// Encodes width x height pixels of R, G, B, A 16-bit PQ code values in the machine's order (rows
// rowPitch bytes apart, as a mapped R16G16B16A16_UNORM staging texture gives them) as a 16-bit RGB
// PNG at path: the desktop has no alpha, so none is stored. Behind IHDR it carries cICP (BT.2020,
// PQ, full range), mDCV from the display when displayKnown and its colour volume is plausible,
// and cLLI, and no other colour chunk.
// True when the file was written completely; a failure prints one line naming the step that
// failed and leaves no file behind. The file goes to path itself, so that it shares its name
// with the shot it belongs to: an existing file there is never replaced, the write fails.
// writtenPath, if given, receives the path written.
bool WriteHdrPng(const std::uint16_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                 std::uint32_t height, const std::wstring& path, const HdrImageInfo& info,
                 std::wstring* writtenPath = nullptr, PngBuffers* buffers = nullptr);

// For tests: in the next WriteHdrPng, step fails with this HRESULT.
void FailNextHdrPngStepForTesting(PngWriteStep step, std::int32_t hresult);
