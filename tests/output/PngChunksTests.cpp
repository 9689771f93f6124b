// The HDR chunks byte by byte, and the CRC against known values.
#include "output/PngChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "PngTestSupport.h"

namespace {

// Copies the characters without a terminating zero, so "123456789" becomes exactly nine bytes and
// the CRC covers nothing else.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The data part of a chunk, after checking its frame: length, type and CRC.
Bytes ChunkData(const Bytes& chunk, const char* type) {
    const std::vector<PngChunk> chunks = ReadPngChunks(chunk, 0);
    EXPECT_EQ(chunks.size(), 1u);
    // EXPECT_EQ records a failure but carries on, and ASSERT_EQ cannot be used in a function that
    // returns a value. This return keeps chunks[0] from being read when the list is empty.
    if (chunks.size() != 1) {
        return {};
    }
    // The frame takes 12 bytes: 4 of length, 4 of type and 4 of CRC. The 24 data bytes of mDCV
    // therefore need a chunk of 36, and stray bytes after the CRC would fail here.
    EXPECT_EQ(chunks[0].data.size() + 12, chunk.size());
    EXPECT_EQ(chunks[0].type, type);
    EXPECT_TRUE(chunks[0].crcOk);
    return chunks[0].data;
}

TEST(PngChunks, Crc32MatchesKnownValues) {
    const Bytes check = Text("123456789");
    // 0xCBF43926 is the standard check value of CRC-32 over these nine digits.
    EXPECT_EQ(PngCrc32(check.data(), check.size()), 0xCBF43926u);
    // Every PNG ends with this chunk: 00 00 00 00 "IEND" AE 42 60 82.
    EXPECT_EQ(MakePngChunk("IEND", {}),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    // With no bytes, the all-ones start value and the final inversion cancel out to 0. The null
    // pointer must not be read.
    EXPECT_EQ(PngCrc32(nullptr, 0), 0u);
}

TEST(PngChunks, CicpSaysBt2020PqFullRange) {
    // The whole chunk is compared: length 4, the type "cICP", four data bytes and the CRC. The
    // data 9, 16, 0, 1 means BT.2020 primaries, the PQ curve, RGB without a matrix, and full
    // range.
    EXPECT_EQ(MakePqCicpChunk(), (Bytes{0x00, 0x00, 0x00, 0x04, 0x63, 0x49, 0x43, 0x50, 0x09, 0x10,
                                        0x00, 0x01, 0x4D, 0x23, 0x23, 0xFE}));
}

TEST(PngChunks, MdcvStoresPrimariesWhiteAndLuminanceBigEndianInItsSteps) {
    // BT.2020 primaries and D65, a 1000 nit display going down to 0.005 nits.
    const Bytes data = ChunkData(MakeMdcvChunk({0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046},
                                               {0.3127, 0.3290}, 1000.0, 0.005),
                                 "mDCV");
    // Chromaticities are divided by 0.00002 and stored in two bytes, x before y: 0.708 gives
    // 35400, or 0x8A48. Luminances take four bytes, the maximum before the minimum.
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
    // Values go to the nearest step: 0.000029 is 1.45 steps and gives 1, 0.000031 is 1.55 and
    // gives 2. The float 0.64 lies just below 0.64, so truncating would give 31999. Coordinates
    // stop at 50000, which is 1.0, although 16 bits could hold more.
    const Case cases[] = {
        {"rounds down", 0.000029, 0.000049, 1, 0},
        {"rounds up", 0.000031, 0.000051, 2, 1},
        {"DXGI float of 0.64", double(0.64f), double(0.5f), 32000, 5000},
        {"negative", -0.1, -3.0, 0, 0},
        {"above range", 1.5, 1e6, 50000, 0x7FFFFFFFu},
        {"exactly 1 and PNG's largest four-byte value", 1.0, 214748.3647, 50000, 0x7FFFFFFFu},
        {"one step beyond PNG's largest four-byte value", 1.0, 214748.3648, 50000, 0x7FFFFFFFu},
        {"what 32 bits would still hold", 1.0, 429496.7295, 50000, 0x7FFFFFFFu},
        {"not a number", nan, nan, 0, 0},
        {"infinite", inf, inf, 50000, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        // The same number goes into every field, so a limit missing from a single one shows up.
        const Bytes data = ChunkData(
            MakeMdcvChunk({c.x, c.x}, {c.x, c.x}, {c.x, c.x}, {c.x, c.x}, c.nits, c.nits), "mDCV");
        // ChunkData returns no bytes after a bad frame, so the test must stop here before indexing
        // them.
        ASSERT_EQ(data.size(), 24u) << c.what;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ((data[i * 2] << 8) | data[i * 2 + 1], c.xy) << c.what << " value " << i;
        }
        for (int i = 0; i < 2; ++i) {
            // The eight two-byte coordinates fill bytes 0 to 15, so the luminances start at 16 and
            // 20.
            const std::size_t at = 16 + i * 4;
            EXPECT_EQ(BigEndian32(&data[at]), c.luminance) << c.what << " luminance " << i;
        }
    }
}

TEST(PngChunks, ClliStoresMaxCllThenMaxFall) {
    EXPECT_EQ(ChunkData(MakeClliChunk(1234.56789, 0.00016), "cLLI"),
              (Bytes{0x00, 0xBC, 0x61, 0x4F,    // 12,345,679
                     0x00, 0x00, 0x00, 0x02})); // 1.6 steps round to 2
    // 10000 nits are 100,000,000 steps, or 0x05F5E100; a negative level is stored as 0.
    EXPECT_EQ(ChunkData(MakeClliChunk(10000.0, -1.0), "cLLI"),
              (Bytes{0x05, 0xF5, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // PNG's four-byte values end at 2^31 - 1.
    EXPECT_EQ(ChunkData(MakeClliChunk(1e9, 214748.3648), "cLLI"),
              (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}));
}

TEST(PngChunks, ColourVolumeIsPlausibleOnlyWithinItsRanges) {
    // These must be constexpr, not just const: the lambdas below read them without capturing, and
    // a lambda with a capture would not convert to the function pointer in Case.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // BT.2020 primaries, D65, 1000 nits down to 0.005.
    struct Volume {
        Chromaticity red = {0.708, 0.292};
        Chromaticity green = {0.170, 0.797};
        Chromaticity blue = {0.131, 0.046};
        Chromaticity white = {0.3127, 0.3290};
        double maxNits = 1000.0;
        double minNits = 0.005;
    };
    struct Case {
        const char* what;
        bool plausible;
        void (*change)(Volume&);
    };
    // Each case changes the valid default volume, so the change alone decides the result. Swapping
    // red and blue reverses the triangle's winding, which must not matter. A blue y of 0.000009 is
    // 0.45 steps and would be stored as 0.
    const Case cases[] = {
        {"BT.2020 and D65", true, [](Volume&) {}},
        {"primaries listed the other way round", true, [](Volume& v) { std::swap(v.red, v.blue); }},
        {"black at 0 nits", true, [](Volume& v) { v.minNits = 0.0; }},
        {"a coordinate of exactly 1", true,
         [](Volume& v) {
             // The upper bound is inclusive: 1.0 passes, while 1.2 fails below.
             v.red = {1.0, 0.292};
         }},
        {"all zero, as an unfilled description", false,
         [](Volume& v) { v = Volume{{}, {}, {}, {}, 1000.0, 0.0}; }},
        {"red x 0", false, [](Volume& v) { v.red.x = 0.0; }},
        {"green y negative", false, [](Volume& v) { v.green.y = -0.1; }},
        {"blue x above 1", false, [](Volume& v) { v.blue.x = 1.2; }},
        {"blue y so small it is stored as 0", false, [](Volume& v) { v.blue.y = 0.000009; }},
        {"white x not a number", false, [](Volume& v) { v.white.x = nan; }},
        {"red y not a number", false, [](Volume& v) { v.red.y = nan; }},
        {"white y infinite", false, [](Volume& v) { v.white.y = inf; }},
        {"white point outside the primaries", false,
         [](Volume& v) {
             // An x of 0.75 lies beyond red's 0.708, the largest x of the three primaries.
             v.white = {0.75, 0.2};
         }},
        {"white point on an edge", false,
         [](Volume& v) {
             // This is the midpoint of red and green: (0.708 + 0.170) / 2 and (0.292 + 0.797) / 2.
             // White must lie strictly inside the triangle.
             v.white = {0.439, 0.5445};
         }},
        {"white point on a primary", false, [](Volume& v) { v.white = v.green; }},
        {"primaries on one line", false,
         [](Volume& v) {
             // With every y at 0.3 the triangle has no area, so no white point can be inside,
             // though each coordinate is in range by itself.
             v.red = {0.6, 0.3};
             v.green = {0.4, 0.3};
             v.blue = {0.2, 0.3};
             v.white = {0.4, 0.3};
         }},
        {"minimum equal to maximum", false, [](Volume& v) { v.minNits = v.maxNits; }},
        {"minimum above maximum", false, [](Volume& v) { v.minNits = 2000.0; }},
        {"no maximum", false, [](Volume& v) { v.maxNits = 0.0; }},
        {"negative minimum", false, [](Volume& v) { v.minNits = -0.01; }},
        {"minimum not a number", false, [](Volume& v) { v.minNits = nan; }},
        {"maximum not a number", false, [](Volume& v) { v.maxNits = nan; }},
        {"maximum infinite", false, [](Volume& v) { v.maxNits = inf; }},
        {"both stored as the same step", false,
         [](Volume& v) {
             // The maximum is above the minimum as a double, but 0.00004 nits is 0.4 steps and
             // rounds to 0, the same as the minimum.
             v.maxNits = 0.00004;
             v.minNits = 0.0;
         }},
    };
    for (const Case& c : cases) {
        // A fresh volume for each case keeps one change from carrying over into the next.
        Volume v;
        c.change(v);
        EXPECT_EQ(IsPlausibleColourVolume(v.red, v.green, v.blue, v.white, v.maxNits, v.minNits),
                  c.plausible)
            << c.what;
    }
}

} // namespace
