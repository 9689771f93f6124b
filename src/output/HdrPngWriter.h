// Writing a mapped 16-bit PQ image as a PNG that says so (cICP, mDCV, cLLI), through WIC.
#pragma once

#include <cstdint>
#include <string>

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

// Encodes width x height pixels of R, G, B, A 16-bit little-endian PQ code values (rows rowPitch
// bytes apart, as a mapped R16G16B16A16_UNORM staging texture gives them) as a 16-bit RGBA PNG
// at path. Behind IHDR it carries cICP (BT.2020, PQ, full range), mDCV from the display when
// displayKnown and maxLuminance > 0, and cLLI.
// True when the file was written completely; a failure leaves no file behind. An existing file
// is never replaced: when path is taken, the first free name with "_2", "_3" and so on before
// ".png" is used. writtenPath, if given, receives the path actually written.
bool WriteHdrPng(const std::uint16_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                 std::uint32_t height, const std::wstring& path, const HdrImageInfo& info,
                 std::wstring* writtenPath = nullptr);

// For tests: the next WriteHdrPng fails while writing its file, with this HRESULT, once the PNG
// signature, IHDR and the added chunks are in the temporary file, as a full disk would.
void FailNextHdrPngFileWriteForTesting(std::int32_t hresult);
