// Test helpers that need no Windows header: reading a PNG's chunks, 16-bit RGBA images whose
// rows carry padding, as a mapped R16G16B16A16 texture hands them over, and a desktop-like image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian32(const std::uint8_t* p);

struct PngChunk {
    std::string type;
    Bytes data;
    bool crcOk = false; // the stored CRC matches type and data
};

// The chunks of bytes from offset on, in their order, up to the end or the first chunk that does
// not fit.
std::vector<PngChunk> ReadPngChunks(const Bytes& bytes, std::size_t offset);

// The chunks of a PNG file in their order; empty when the signature is missing.
std::vector<PngChunk> ReadChunks(const Bytes& file);

// The types of chunks, in their order.
std::vector<std::string> Types(const std::vector<PngChunk>& chunks);

// width x height pixels of R, G, B, A 16-bit values, rows pitch bytes apart; every value, the
// padding included, starts as fill.
struct Rgba16Image {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pitch; // in bytes
    std::vector<std::uint16_t> values;

    Rgba16Image(std::uint32_t w, std::uint32_t h, std::uint32_t paddingValues, std::uint16_t fill);

    std::uint16_t* Pixel(std::uint32_t x, std::uint32_t y);
    // The rows without their padding, as a decoder hands them back.
    std::vector<std::uint16_t> Packed() const;
};

// Byte channel (0..3 of B, G, R, A) of pixel x, y of a desktop-like image: flat panels of a few
// shades with lines of shaded glyph cells, opaque. The PNG writer codes such an image with its
// own deflate encoder.
std::uint8_t DesktopByte(std::uint32_t x, std::uint32_t y, int channel);
