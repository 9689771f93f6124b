// Test helpers for PNG bytes and 16-bit images.
#include "PngTestSupport.h"

#include <algorithm>
#include <cstddef>

#include "output/PngChunks.h"

// Takes PNG bytes apart and makes 16-bit test images for the tests. ReadChunks checks the
// signature and leaves the walk over the chunks to ReadPngChunks, which reads lengths and CRCs
// through BigEndian32. Rgba16Image holds rows with padding, and DesktopByte computes a screen-like
// picture from coordinates alone.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::vector<PngChunk> ReadPngChunks(const Bytes& bytes, std::size_t offset) {
    std::vector<PngChunk> chunks;
    std::size_t at = offset;
    // Length, type and CRC take 12 bytes even when a chunk has no data.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = BigEndian32(&bytes[at]);
        // A length running past the end stops the walk; the chunks before it are still returned.
        if (length > bytes.size() - at - 12) {
            break;
        }
        PngChunk chunk;
        chunk.type.assign(bytes.begin() + at + 4, bytes.begin() + at + 8);
        chunk.data.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        // The CRC covers type and data but not the length. A mismatch is only recorded.
        chunk.crcOk = BigEndian32(&bytes[at + 8 + length]) == PngCrc32(&bytes[at + 4], 4 + length);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

// pitch is in bytes, paddingValues in 16-bit values: w = 3 with 2 padding values gives 28.
Rgba16Image::Rgba16Image(std::uint32_t w, std::uint32_t h, std::uint32_t paddingValues,
                         std::uint16_t fill)
    : width(w), height(h), pitch((w * 4 + paddingValues) * 2),
      values(std::size_t(pitch / 2) * h, fill) {}

std::uint16_t* Rgba16Image::Pixel(std::uint32_t x, std::uint32_t y) {
    return &values[std::size_t(y) * (pitch / 2) + std::size_t(x) * 4];
}

// Copies the rows without their padding.
std::vector<std::uint16_t> Rgba16Image::Packed() const {
    std::vector<std::uint16_t> out;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto row = values.begin() + std::ptrdiff_t(y) * (pitch / 2);
        out.insert(out.end(), row, row + std::ptrdiff_t(width) * 4);
    }
    return out;
}

// The chunks of a PNG file in their order; empty when the signature is missing.
std::vector<PngChunk> ReadChunks(const Bytes& file) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
        return {};
    }
    return ReadPngChunks(file, 8);
}

std::vector<std::string> Types(const std::vector<PngChunk>& chunks) {
    std::vector<std::string> types;
    for (const PngChunk& c : chunks) {
        types.push_back(c.type);
    }
    return types;
}

std::uint8_t DesktopByte(std::uint32_t x, std::uint32_t y, int channel) {
    if (channel == 3) {
        return 255;
    }
    // Cells of 12 by 16 pixels hold ink in their top left 5 by 9, on one line of cells in three.
    const bool ink = x % 12 < 5 && y % 16 < 9 && (x / 12 + y / 16) % 7 != 0 && y % 48 < 16;
    if (ink) {
        return static_cast<std::uint8_t>(
            40 + (x % 12 * 7 + y % 16 * 3 + (x / 12 + y / 16) % 7 * 11) % 5 * 30);
    }
    // At most 200 + 45 + 10 = 255, so the cast loses nothing.
    return static_cast<std::uint8_t>(200 + (x / 150 + y / 90) % 4 * 15 + channel * 5);
}
