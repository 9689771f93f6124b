// The PNG encoder of the shot files: rows filtered in memory, one zlib stream from libdeflate,
// and the chunks around it. Needs no Windows header, so the native tests run it under libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "output/PngRowFilter.h"

// What the caller's pixels are and what the file stores of them.
enum class PngPixels {
    Bgra8,  // B, G, R, A bytes, stored as 8-bit RGBA
    Rgba16, // R, G, B, A 16-bit values in the machine's order, stored as 16-bit RGB (no alpha)
};

// Which deflate encoder writes the stream.
enum class PngDeflate : std::uint8_t {
    Libdeflate, // libdeflate at the settings' level
    Screen,     // ScreenDeflate: runs of a pixel, the row above, repeated glyphs; no level
    // ScreenDeflate where libdeflate's fastest level left at most kPngScreenGate of the sample and
    // ScreenDeflate's sample is no larger than that, times kPngScreenMargin; else libdeflate.
    BySample,
};

// The writer's level, filtering and encoder for each kind of file, measured by scripts/bench on
// real frames against WIC's encoder. The tone-mapper's dither leaves few matches: there the
// smallest sum per row picks filters that compress worse than one filter for all rows, and the
// best one differs from scene to scene (Sub, Average), so the 8-bit shot tries them on a sample;
// level 3 then keeps its files within 5 % of WIC's at a ninth of its CPU, where level 1 is
// 10-18 % larger. Text and flat desktops are runs and repeated rows, which ScreenDeflate codes
// as small as libdeflate for a fraction of its time, so the sample chooses the encoder too. The
// 16-bit original filtered per row is smaller than WIC's already at level 1.
struct PngChoice {
    int level;
    PngFilter filter;
    PngDeflate deflate;
};
inline constexpr PngChoice kPng8BitChoice = {3, PngFilter::PerImage, PngDeflate::BySample};
inline constexpr PngChoice kPng16BitChoice = {1, PngFilter::PerRow, PngDeflate::Libdeflate};

// BySample's allowance: ScreenDeflate's sample may be this much larger than libdeflate's level 1
// (which level 3 beats by a few per cent on the same rows).
inline constexpr double kPngScreenMargin = 1.0;
// BySample tries ScreenDeflate only where libdeflate's best sample stream is at most this part of
// the sample's bytes: rows of runs and repeats.
inline constexpr double kPngScreenGate = 0.1;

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
};

// A level below 0 takes the format's PngChoice, filter and encoder included.
inline constexpr int kPngWritersChoice = -1;

struct PngEncodeSettings {
    int level = kPngWritersChoice; // libdeflate's 0..12
    PngFilter filter = PngFilter::PerRow;
    PngDeflate deflate = PngDeflate::Libdeflate;
    // Asked before every band of rows; false stops the encoding (Abandoned).
    std::function<bool()> keepGoing;
};

// What libdeflate's two compressors (the level's and the sample's, 0.9 MB), ScreenDeflate's tables
// (0.5 MB) and the two stored rows take at most, beside the PngRoom parts.
inline constexpr std::uint64_t kPngCodecBytes = std::uint64_t(4) << 20;

// The memory an encoding holds beside the caller's pixels, part by part.
struct PngRoom {
    std::uint64_t filtered = 0; // the filtered rows, a filter byte in front of each
    std::uint64_t stream = 0;   // the stream's room: libdeflate's bound for those rows
    std::uint64_t Total() const { return filtered + stream + kPngCodecBytes; }
};

// The room of an encoding of width x height pixels of format; zeros for an image beyond PNG's
// limits.
PngRoom PngRoomFor(std::uint32_t width, std::uint32_t height, PngPixels format);

// What an encoder keeps from one image to the next, so that a writer's later shots find their
// pages mapped already: the filtered rows, the stream's room, the compressor. Each part grows to
// the largest image encoded with it and stays until FitTo or Release.
class PngBuffers {
  public:
    PngBuffers();
    ~PngBuffers();
    PngBuffers(const PngBuffers&) = delete;
    PngBuffers& operator=(const PngBuffers&) = delete;

    // The stream of the last CompressPngRows that gave Ok; empty after any other result.
    const std::uint8_t* Stream() const;
    std::size_t StreamSize() const;
    // Which encoder wrote that stream: Libdeflate or Screen.
    PngDeflate StreamDeflate() const;

    // Bytes held now, the compressor counted as kPngCodecBytes.
    std::uint64_t HeldBytes() const;
    // Lets go of every part larger than room has it, so that what is kept stays within what
    // the next images were counted for.
    void FitTo(const PngRoom& room);
    void Release();

    struct Parts;

  private:
    friend PngEncodeResult CompressPngRows(const PngImage& image, const PngEncodeSettings& settings,
                                           PngBuffers& buffers);
    std::unique_ptr<Parts> parts_;
};

// image's rows, each filtered as settings say, compressed once into one zlib stream in buffers.
PngEncodeResult CompressPngRows(const PngImage& image, const PngEncodeSettings& settings,
                                PngBuffers& buffers);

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
