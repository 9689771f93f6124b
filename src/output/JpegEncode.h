// The JPEG encoder of the shot files: libjpeg-turbo with full chroma and the application segments
// a caller adds. Needs no Windows header, so the native tests decode its output with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

enum class JpegPixels {
    Bgra8, // B, G, R, A bytes, stored as YCbCr 4:4:4 (alpha dropped)
    Gray8, // one byte a pixel, stored as one grey component
};

struct JpegImage {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t rowPitch = 0; // bytes from one row to the next
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    JpegPixels format = JpegPixels::Bgra8;
};

// An application segment written right behind the encoder's own JFIF segment: marker is 0xE0 +
// n for APPn, data what follows the segment's length (at most kJpegMaxSegmentData bytes).
struct JpegSegment {
    int marker = 0xE1;
    std::vector<std::uint8_t> data;
};
inline constexpr std::size_t kJpegMaxSegmentData = 65533;

inline constexpr int kJpegDefaultQuality = 90;
inline constexpr int kJpegMinQuality = 50;
inline constexpr int kJpegMaxQuality = 100;

struct JpegEncodeSettings {
    int quality = kJpegDefaultQuality; // libjpeg's 1..100 scale of its standard tables
    std::vector<JpegSegment> segments;
    // Huffman tables made for the image rather than the standard ones: smaller files for a
    // second pass over the coefficients.
    bool optimize = true;
    // Asked before every band of rows; false stops the encoding (Abandoned).
    std::function<bool()> keepGoing;
};

enum class JpegEncodeResult {
    Ok,
    Refused,   // no pixels, no rows or columns, a pitch shorter than a row, beyond JPEG's 65,500
               // pixels a side, or a segment too long
    NoMemory,  // the encoder's memory or the output's could not be had
    Abandoned, // keepGoing said no between two bands of rows
    Encoder,   // libjpeg-turbo stopped with an error of its own
};

// The whole JPEG file of image in out (emptied unless the result is Ok).
JpegEncodeResult EncodeJpeg(const JpegImage& image, const JpegEncodeSettings& settings,
                            std::vector<std::uint8_t>& out);

// The most a JPEG write of a width x height shot holds beside its pixels: the encoder's
// coefficients of the whole image (the Huffman tables are fitted to them), the encoded file twice
// (the encoder's growing buffer and the assembled file) and the gain map's values and encoding.
std::uint64_t JpegWriteBytes(std::uint32_t width, std::uint32_t height);
