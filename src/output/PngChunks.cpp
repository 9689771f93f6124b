// Building PNG chunks: the CRC, and the HDR signalling chunks.
#include "output/PngChunks.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Length, type and CRC around a chunk's data.
constexpr std::size_t kChunkOverhead = 12;
// PNG's four-byte unsigned integers, chunk lengths among them, go up to 2^31 - 1.
constexpr std::uint32_t kPngUint32Max = 0x7FFFFFFFu;
// Chromaticity steps of mDCV: 1.0 is 50000.
constexpr std::uint32_t kChromaticityOne = 50000;
constexpr double kChromaticityStep = 0.00002;
constexpr double kLuminanceStep = 0.0001;

// Eight tables, for eight bytes a step: the tests check every chunk of files up to 8K, and a
// byte a step is slow there. Table k gives the CRC of a byte followed by k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrcTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables = {};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = tables[0][previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = MakeCrcTables();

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

std::uint32_t ChromaticitySteps(double value) {
    return Steps(value, kChromaticityStep, kChromaticityOne);
}

std::uint32_t LuminanceSteps(double nits) {
    return Steps(nits, kLuminanceStep, kPngUint32Max);
}

void AppendChromaticity(std::vector<std::uint8_t>& out, Chromaticity c) {
    AppendBigEndian16(out, static_cast<std::uint16_t>(ChromaticitySteps(c.x)));
    AppendBigEndian16(out, static_cast<std::uint16_t>(ChromaticitySteps(c.y)));
}

void AppendLuminance(std::vector<std::uint8_t>& out, double nits) {
    AppendBigEndian32(out, LuminanceSteps(nits));
}

// 0 < x <= 1 and 0 < y <= 1, as given and as stored.
bool IsPlausibleChromaticity(Chromaticity c) {
    return c.x > 0.0 && c.x <= 1.0 && c.y > 0.0 && c.y <= 1.0 && ChromaticitySteps(c.x) > 0 &&
           ChromaticitySteps(c.y) > 0;
}

struct StepPoint {
    std::int64_t x;
    std::int64_t y;
};

StepPoint Stored(Chromaticity c) {
    return {ChromaticitySteps(c.x), ChromaticitySteps(c.y)};
}

// Twice the signed area of the triangle a, b, c: positive when it runs anticlockwise.
std::int64_t Turn(StepPoint a, StepPoint b, StepPoint c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size) {
    const auto& t = kCrcTables;
    std::uint32_t c = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint32_t low =
            c ^ (std::uint32_t(data[i]) | (std::uint32_t(data[i + 1]) << 8) |
                 (std::uint32_t(data[i + 2]) << 16) | (std::uint32_t(data[i + 3]) << 24));
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
            t[4][low >> 24] ^ t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^
            t[0][data[i + 7]];
    }
    for (; i < size; ++i) {
        c = t[0][(c ^ data[i]) & 0xFFu] ^ (c >> 8);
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

bool IsPlausibleColourVolume(Chromaticity red, Chromaticity green, Chromaticity blue,
                             Chromaticity white, double maxNits, double minNits) {
    for (const Chromaticity c : {red, green, blue, white}) {
        if (!IsPlausibleChromaticity(c)) {
            return false;
        }
    }
    // Strictly inside, on the stored values: every edge turns the same way towards the white
    // point, which also rules out primaries on one line.
    const StepPoint r = Stored(red);
    const StepPoint g = Stored(green);
    const StepPoint b = Stored(blue);
    const StepPoint w = Stored(white);
    const std::int64_t turns[3] = {Turn(r, g, w), Turn(g, b, w), Turn(b, r, w)};
    const bool anticlockwise = turns[0] > 0 && turns[1] > 0 && turns[2] > 0;
    const bool clockwise = turns[0] < 0 && turns[1] < 0 && turns[2] < 0;
    if (!anticlockwise && !clockwise) {
        return false;
    }
    // Not-a-number and infinity fail the comparisons or the steps.
    return minNits >= 0.0 && minNits < maxNits && std::isfinite(maxNits) &&
           LuminanceSteps(minNits) < LuminanceSteps(maxNits);
}
