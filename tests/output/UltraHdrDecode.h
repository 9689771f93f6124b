// The JPEG shot as a viewer sees it, through libjpeg-turbo and not our code: the decoded images,
// and the HDR image rebuilt from base and gain map by the published formula at full headroom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedJpeg {
    bool ok = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    std::vector<std::uint8_t> pixels; // RGB or grey, tightly packed
};

// The image starting at offset, as libjpeg-turbo decodes it (RGB, or grey for one component).
DecodedJpeg DecodeWithLibjpeg(const std::vector<std::uint8_t>& file, std::size_t offset = 0);

// BT.709 luminance weights, and log2 of luminance plus this offset: the scale every stop error is
// measured on, so that black does not count as infinitely far from near-black.
double Luma709(double r, double g, double b);
inline constexpr double kStopOffset = 1.0 / 64.0;

// log2(Y + kStopOffset) of every pixel of the HDR image a display with the file's whole headroom
// shows: the gain map found through the MPF index, sampled bilinearly as decoders do, applied to
// the decoded base by its ISO 21496-1 values. Empty when the file has no readable map.
std::vector<double> RebuildLog2Luminance(const std::vector<std::uint8_t>& file);
