// Building the HDR signalling chunks of a PNG and finding their place behind IHDR.
#include "output/PngChunks.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kIhdrLength = 13;
// Length, type and CRC around a chunk's data.
constexpr std::size_t kChunkOverhead = 12;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table = {};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void AppendBigEndian16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// value / step rounded to the nearest whole step and limited to 0..limit; not a number gives 0.
std::uint32_t Steps(double value, double step, std::uint32_t limit) {
    const double steps = std::round(value / step);
    if (!(steps > 0.0)) {
        return 0;
    }
    return steps >= double(limit) ? limit : static_cast<std::uint32_t>(steps);
}

// Chromaticity coordinates in 0.00002 steps; 1.0 is 50000.
void AppendChromaticity(std::vector<std::uint8_t>& out, Chromaticity c) {
    AppendBigEndian16(out, static_cast<std::uint16_t>(Steps(c.x, 0.00002, 50000)));
    AppendBigEndian16(out, static_cast<std::uint16_t>(Steps(c.y, 0.00002, 50000)));
}

// Luminance in 0.0001 nit steps.
void AppendLuminance(std::vector<std::uint8_t>& out, double nits) {
    AppendBigEndian32(out, Steps(nits, 0.0001, 0xFFFFFFFFu));
}

} // namespace

std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = kCrcTable[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> MakePngChunk(const char (&type)[5],
                                       const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    chunk.reserve(data.size() + kChunkOverhead);
    AppendBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    AppendBigEndian32(chunk, PngCrc32(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

std::vector<std::uint8_t> MakePqCicpChunk() {
    // Colour primaries 9 (BT.2020), transfer 16 (PQ), matrix 0 (RGB), full range.
    return MakePngChunk("cICP", {9, 16, 0, 1});
}

std::vector<std::uint8_t> MakeMdcvChunk(Chromaticity red, Chromaticity green, Chromaticity blue,
                                        Chromaticity white, double maxNits, double minNits) {
    std::vector<std::uint8_t> data;
    data.reserve(24);
    AppendChromaticity(data, red);
    AppendChromaticity(data, green);
    AppendChromaticity(data, blue);
    AppendChromaticity(data, white);
    AppendLuminance(data, maxNits);
    AppendLuminance(data, minNits);
    return MakePngChunk("mDCV", data);
}

std::vector<std::uint8_t> MakeClliChunk(double maxCllNits, double maxFallNits) {
    std::vector<std::uint8_t> data;
    data.reserve(8);
    AppendLuminance(data, maxCllNits);
    AppendLuminance(data, maxFallNits);
    return MakePngChunk("cLLI", data);
}

std::size_t PngChunkInsertionPoint(const std::uint8_t* png, std::size_t size) {
    constexpr std::size_t kIhdrEnd = sizeof kSignature + kChunkOverhead + kIhdrLength;
    if (png == nullptr || size < kIhdrEnd || std::memcmp(png, kSignature, sizeof kSignature) != 0) {
        return 0;
    }
    const std::uint8_t* ihdr = png + sizeof kSignature;
    if (ReadBigEndian32(ihdr) != kIhdrLength || std::memcmp(ihdr + 4, "IHDR", 4) != 0 ||
        ReadBigEndian32(ihdr + 8 + kIhdrLength) != PngCrc32(ihdr + 4, 4 + kIhdrLength)) {
        return 0;
    }
    return kIhdrEnd;
}
