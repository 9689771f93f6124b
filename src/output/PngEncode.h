// The PNG encoder of the shot files: rows filtered in memory, one zlib stream from libdeflate,
// and the chunks around it. Needs no Windows header, so the native tests run it under libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What the caller's pixels are and what the file stores of them.
enum class PngPixels {
    Bgra8,  // B, G, R, A bytes, stored as 8-bit RGBA
    Rgba16, // R, G, B, A 16-bit values in the machine's order, stored as 16-bit RGB (no alpha)
};

// PNG's row filters (the byte in front of every filtered row).
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The writer's level and filter for each kind of file, from scripts/bench: level 1 is the one
// that meets the CPU targets against WIC's encoder on its frames, with files still smaller than
// WIC's. The 8-bit images keep Average, which suits photographic content; on the bench's own
// frames None is smaller, because their noise is white and no predictor can guess it. For the
// 16-bit original Up is smaller than Average at the same speed.
struct PngChoice {
    int level;
    PngFilter filter;
};
inline constexpr PngChoice kPng8BitChoice = {1, PngFilter::Average};
inline constexpr PngChoice kPng16BitChoice = {1, PngFilter::Up};

struct PngImage {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t rowPitch = 0; // bytes from one row to the next
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngPixels format = PngPixels::Bgra8;
};

// Why an encoding stopped.
enum class PngEncodeResult {
    Ok,
    Refused,    // no pixels, no rows or columns, a pitch shorter than a row, or beyond PNG's limits
    NoMemory,   // the filtered rows or the stream do not fit in memory
    NoEncoder,  // libdeflate's compressor could not be made
    Abandoned,  // keepGoing said no between two bands of rows
    Compressor, // libdeflate gave no stream
    Malformed,  // the stream does not give back the filtered rows
};

// A level below 0 takes the format's PngChoice, filter included.
inline constexpr int kPngWritersChoice = -1;

struct PngEncodeSettings {
    int level = kPngWritersChoice; // libdeflate's 0..12
    PngFilter filter = PngFilter::Average;
    // Asked before every band of rows; false stops the encoding (Abandoned).
    std::function<bool()> keepGoing;
    // For tests: changes the stream after compression and before it is checked, as a fault in
    // memory or in the compressor would.
    std::function<void(std::vector<std::uint8_t>&)> streamEdit;
};

// The zlib stream of image's rows, each filtered with settings.filter, in stream. Before it is
// handed back the stream is decompressed and compared with the rows it was made of (size and
// Adler-32), so that a damaged stream never reaches a file.
PngEncodeResult CompressPngRows(const PngImage& image, const PngEncodeSettings& settings,
                                std::vector<std::uint8_t>& stream);

// The signature, IHDR for image (8-bit RGBA or 16-bit RGB) and then extraChunks, whole chunks
// that go in front of the image data.
std::vector<std::uint8_t> PngFileStart(const PngImage& image,
                                       const std::vector<std::uint8_t>& extraChunks);

// The image data chunks carry at most this much of the stream each.
inline constexpr std::size_t kPngIdatSize = std::size_t(1) << 20;

// The 8-byte head (length, "IDAT") and the CRC of an IDAT chunk holding size bytes at data.
void MakeIdatFrame(const std::uint8_t* data, std::size_t size, std::uint8_t (&head)[8],
                   std::uint8_t (&crc)[4]);

// The IEND chunk, the file's last 12 bytes.
const std::uint8_t* PngFileEnd();
inline constexpr std::size_t kPngFileEndSize = 12;

// A whole PNG in memory: PngFileStart, the stream in IDAT chunks, IEND. Empty unless the
// encoding gave Ok (result, when given, says why).
std::vector<std::uint8_t> EncodePng(const PngImage& image,
                                    const std::vector<std::uint8_t>& extraChunks,
                                    const PngEncodeSettings& settings = {},
                                    PngEncodeResult* result = nullptr);
