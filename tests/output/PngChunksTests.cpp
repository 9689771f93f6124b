// The HDR chunks byte by byte, the CRC against known values, and where chunks go in a PNG.
#include "output/PngChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "PngTestSupport.h"

namespace {

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The data part of a chunk, after checking its frame: length, type and CRC.
Bytes ChunkData(const Bytes& chunk, const char* type) {
    const std::vector<PngChunk> chunks = ReadPngChunks(chunk, 0);
    EXPECT_EQ(chunks.size(), 1u);
    if (chunks.size() != 1) {
        return {};
    }
    EXPECT_EQ(chunks[0].data.size() + 12, chunk.size());
    EXPECT_EQ(chunks[0].type, type);
    EXPECT_TRUE(chunks[0].crcOk);
    return chunks[0].data;
}

// The start of a real PNG (a 1x1 8-bit RGBA image) as an encoder writes it: signature, IHDR,
// then a gAMA and an IEND chunk standing in for whatever follows.
Bytes SmallPng() {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes ihdr = MakePngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    const Bytes gamma = MakePngChunk("gAMA", {0x00, 0x00, 0xB1, 0x8F});
    const Bytes end = MakePngChunk("IEND", {});
    png.insert(png.end(), ihdr.begin(), ihdr.end());
    png.insert(png.end(), gamma.begin(), gamma.end());
    png.insert(png.end(), end.begin(), end.end());
    return png;
}

TEST(PngChunks, Crc32MatchesKnownValues) {
    const Bytes check = Text("123456789");
    EXPECT_EQ(PngCrc32(check.data(), check.size()), 0xCBF43926u);
    // Every PNG ends with this chunk: 00 00 00 00 "IEND" AE 42 60 82.
    EXPECT_EQ(MakePngChunk("IEND", {}),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    EXPECT_EQ(PngCrc32(nullptr, 0), 0u);
}

TEST(PngChunks, CicpSaysBt2020PqFullRange) {
    EXPECT_EQ(MakePqCicpChunk(), (Bytes{0x00, 0x00, 0x00, 0x04, 0x63, 0x49, 0x43, 0x50, 0x09, 0x10,
                                        0x00, 0x01, 0x4D, 0x23, 0x23, 0xFE}));
}

TEST(PngChunks, MdcvStoresPrimariesWhiteAndLuminanceBigEndianInItsSteps) {
    // BT.2020 primaries and D65, a 1000 nit display going down to 0.005 nits.
    const Bytes data = ChunkData(MakeMdcvChunk({0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046},
                                               {0.3127, 0.3290}, 1000.0, 0.005),
                                 "mDCV");
    EXPECT_EQ(data, (Bytes{
                        0x8A, 0x48, 0x39, 0x08, // red 35400, 14600
                        0x21, 0x34, 0x9B, 0xAA, // green 8500, 39850
                        0x19, 0x96, 0x08, 0xFC, // blue 6550, 2300
                        0x3D, 0x13, 0x40, 0x42, // white 15635, 16450
                        0x00, 0x98, 0x96, 0x80, // 10,000,000 x 0.0001 nits
                        0x00, 0x00, 0x00, 0x32, // 50 x 0.0001 nits
                    }));
}

TEST(PngChunks, MdcvRoundsAndLimitsEveryValue) {
    struct Case {
        const char* what;
        double x;         // given as every chromaticity coordinate
        double nits;      // given as both luminances
        std::uint16_t xy; // expected steps of 0.00002
        std::uint32_t luminance;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"rounds down", 0.000029, 0.000049, 1, 0},
        {"rounds up", 0.000031, 0.000051, 2, 1},
        {"DXGI float of 0.64", double(0.64f), double(0.5f), 32000, 5000},
        {"negative", -0.1, -3.0, 0, 0},
        {"above range", 1.5, 1e6, 50000, 0xFFFFFFFFu},
        {"exactly 1 and the largest luminance", 1.0, 429496.7295, 50000, 0xFFFFFFFFu},
        {"not a number", nan, nan, 0, 0},
        {"infinite", inf, inf, 50000, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const Bytes data = ChunkData(
            MakeMdcvChunk({c.x, c.x}, {c.x, c.x}, {c.x, c.x}, {c.x, c.x}, c.nits, c.nits), "mDCV");
        ASSERT_EQ(data.size(), 24u) << c.what;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ((data[i * 2] << 8) | data[i * 2 + 1], c.xy) << c.what << " value " << i;
        }
        for (int i = 0; i < 2; ++i) {
            const std::size_t at = 16 + i * 4;
            EXPECT_EQ(BigEndian32(&data[at]), c.luminance) << c.what << " luminance " << i;
        }
    }
}

TEST(PngChunks, ClliStoresMaxCllThenMaxFall) {
    EXPECT_EQ(ChunkData(MakeClliChunk(1234.56789, 0.00016), "cLLI"),
              (Bytes{0x00, 0xBC, 0x61, 0x4F,    // 12,345,679
                     0x00, 0x00, 0x00, 0x02})); // 1.6 steps round to 2
    EXPECT_EQ(ChunkData(MakeClliChunk(10000.0, -1.0), "cLLI"),
              (Bytes{0x05, 0xF5, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(PngChunks, InsertionPointIsRightBehindIhdr) {
    const Bytes png = SmallPng();
    EXPECT_EQ(PngChunkInsertionPoint(png.data(), png.size()), 33u);
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "gAMA");
    // IHDR alone is still a place to insert behind.
    EXPECT_EQ(PngChunkInsertionPoint(png.data(), 33), 33u);
}

TEST(PngChunks, InsertionPointRefusesWhatIsNotAPngWithIhdrFirst) {
    struct Case {
        const char* what;
        std::size_t at; // byte to change, or the length to cut to with cut
        std::uint8_t value;
        bool cut;
    };
    const Case cases[] = {
        {"empty", 0, 0, true},
        {"signature only", 8, 0, true},
        {"IHDR cut short", 32, 0, true},
        {"signature with a lone line feed", 4, 0x0A, false},
        {"signature byte 0 not 0x89", 0, 0x09, false},
        {"first chunk not IHDR", 12, 'i', false},
        {"IHDR of another length", 11, 14, false},
        {"IHDR data damaged", 20, 0x55, false},
        {"IHDR CRC damaged", 32, 0x00, false},
    };
    for (const Case& c : cases) {
        Bytes png = SmallPng();
        if (c.cut) {
            png.resize(c.at);
        } else {
            ASSERT_NE(png[c.at], c.value) << c.what;
            png[c.at] = c.value;
        }
        EXPECT_EQ(PngChunkInsertionPoint(png.data(), png.size()), 0u) << c.what;
    }
    EXPECT_EQ(PngChunkInsertionPoint(nullptr, 100), 0u);
}

} // namespace
