// MaxCLL and MaxFALL: the PQ curve at published points, which values count, and the average over
// a whole frame.
#include "output/HdrLightLevels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "PngTestSupport.h"

namespace {

// A PQ image whose padding and alpha hold 65535 (10000 nits), which shows if either is read.
struct PqImage : Rgba16Image {
    PqImage(std::uint32_t w, std::uint32_t h, std::uint16_t code, std::uint32_t paddingValues = 0)
        : Rgba16Image(w, h, paddingValues, 65535) {
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                Set(x, y, code, code, code);
            }
        }
    }

    void Set(std::uint32_t x, std::uint32_t y, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        std::uint16_t* p = Pixel(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }

    HdrLightLevels Levels() const {
        return ComputeHdrLightLevels(values.data(), pitch, width, height);
    }
};

// Codes nearest to published PQ values of these luminances; the tolerance is half a code step
// there, the most that rounding the code can move it.
struct KnownPoint {
    std::uint16_t code;
    double nits;
    double tolerance;
};
const KnownPoint kKnownPoints[] = {
    {0, 0.0, 0.0},          {33297, 100.0, 0.008}, // 0.508078
    {38055, 203.0, 0.016},                         // 0.580689
    {49271, 1000.0, 0.071},                        // 0.751827
    {65535, 10000.0, 0.0},
};

TEST(HdrLightLevels, DecodesPqCodesOfEveryColourChannelToNits) {
    for (const KnownPoint& point : kKnownPoints) {
        for (int channel = 0; channel < 3; ++channel) {
            PqImage image(1, 1, 0, 4);
            image.Set(0, 0, channel == 0 ? point.code : 0, channel == 1 ? point.code : 0,
                      channel == 2 ? point.code : 0);
            const HdrLightLevels levels = image.Levels();
            EXPECT_NEAR(levels.maxCllNits, point.nits, point.tolerance)
                << "code " << point.code << " channel " << channel;
            EXPECT_NEAR(levels.maxFallNits, point.nits, point.tolerance + 0.00001)
                << "code " << point.code << " channel " << channel;
        }
    }
}

TEST(HdrLightLevels, MaxCllIsTheBrightestChannelAndMaxFallAveragesEachPixelsBrightest) {
    // Brightest channels of 0, 100, 1000 and 203 nits; no channel reaches 10000, so neither the
    // alpha nor the padding (both 65535) may be seen.
    PqImage image(2, 2, 0, 3);
    image.Set(1, 0, 33297, 20000, 0);
    image.Set(0, 1, 33297, 0, 49271);
    image.Set(1, 1, 38055, 38055, 1000);
    const HdrLightLevels levels = image.Levels();
    EXPECT_NEAR(levels.maxCllNits, 1000.0, 0.071);
    EXPECT_NEAR(levels.maxFallNits, (100.0 + 1000.0 + 203.0) / 4.0, 0.03);

    // The full code is exactly the top of the curve.
    image.Set(0, 0, 0, 65535, 0);
    EXPECT_DOUBLE_EQ(image.Levels().maxCllNits, 10000.0);
    EXPECT_NEAR(image.Levels().maxFallNits, (10000.0 + 100.0 + 1000.0 + 203.0) / 4.0, 0.03);
}

TEST(HdrLightLevels, EmptyImageGivesZero) {
    const PqImage image(3, 2, 65535);
    for (const auto& [w, h] : {std::pair{0u, 2u}, std::pair{3u, 0u}}) {
        const HdrLightLevels levels = ComputeHdrLightLevels(image.values.data(), image.pitch, w, h);
        EXPECT_EQ(levels.maxCllNits, 0.0);
        EXPECT_EQ(levels.maxFallNits, 0.0);
    }
}

TEST(HdrLightLevels, AverageOfAFullHdFrameDoesNotDrift) {
    // Two million equal pixels: a sum that lost precision as it grew would fall short.
    const PqImage image(1920, 1080, 33297);
    const HdrLightLevels levels = image.Levels();
    EXPECT_NEAR(levels.maxFallNits, levels.maxCllNits, 0.00001);
    EXPECT_NEAR(levels.maxCllNits, 100.0, 0.008);
}

} // namespace
