// The figures the gallery weighs the curves by: Oklab hue against published values, and each
// figure on pictures whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/ToneMapReference.h"
#include "tonemap/CurveFigures.h"

namespace {

TEST(CurveFigures, OklabHueOfThePrimariesAndItsIndependenceOfLevel) {
    struct Case {
        float rgb[3];
        double hue; // from Oklab's published a, b of the sRGB primaries
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 29.23},
        {{0.0f, 1.0f, 0.0f}, 142.50},
        {{0.0f, 0.0f, 1.0f}, 264.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        double chroma = 0.0;
        EXPECT_NEAR(OklabHueDegrees(c.rgb, &chroma), c.hue, 0.05);
        EXPECT_GT(chroma, 0.3);
        // Forty times the light: the same hue and the same chroma relative to lightness.
        const float brighter[3] = {40.0f * c.rgb[0], 40.0f * c.rgb[1], 40.0f * c.rgb[2]};
        double brighterChroma = 0.0;
        EXPECT_NEAR(OklabHueDegrees(brighter, &brighterChroma), c.hue, 0.05);
        EXPECT_NEAR(brighterChroma, chroma, 1e-6);
    }
    const float grey[3] = {3.0f, 3.0f, 3.0f};
    double chroma = 1.0;
    OklabHueDegrees(grey, &chroma);
    EXPECT_LT(chroma, 1e-3);
}

// Pixels given as scene light, with the stored bytes made from it by store().
template <typename Store>
std::vector<std::uint8_t> Stored(const std::vector<float>& scene, Store store) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t p = 0; p < scene.size(); p += 3) {
        const RefColor c = store(RefColor{scene[p], scene[p + 1], scene[p + 2]});
        bytes.push_back(RefToUnorm8(RefToSRGB(c.r)));
        bytes.push_back(RefToUnorm8(RefToSRGB(c.g)));
        bytes.push_back(RefToUnorm8(RefToSRGB(c.b)));
    }
    return bytes;
}

TEST(CurveFigures, RatiosClippingAndHueOnPicturesWithAKnownAnswer) {
    // Greys and colours from 0.01 to 0.8 x white, then warm colours above white.
    std::vector<float> scene;
    for (int i = 1; i <= 80; ++i) {
        const float v = 0.01f * float(i);
        scene.insert(scene.end(), {v, v, v, v, 0.6f * v, 0.3f * v});
    }
    for (int i = 0; i < 20; ++i) {
        const float v = 1.5f + 0.2f * float(i);
        scene.insert(scene.end(), {v, 0.5f * v, 0.2f * v});
    }
    // Stored as seen, clipped at white: the range below white keeps its brightness, and every
    // pixel above white has a channel at 255 and has turned towards yellow.
    const CurveFigures asSeen =
        MeasureCurve(scene, Stored(scene, [](RefColor c) { return c; }), 10.0f);
    EXPECT_NEAR(asSeen.sdrRatio, 1.0, 0.01);
    EXPECT_NEAR(asSeen.bandRatio, 1.0, 0.005);
    EXPECT_NEAR(asSeen.clippedPercent, 100.0 * 20.0 / 180.0, 1e-9);
    EXPECT_GT(asSeen.hueErrorDegrees, 10.0);

    // Half the light everywhere, the hue kept: ratio 0.5, nothing at 255, no hue error.
    const auto halved = [](RefColor c) {
        const float m = std::fmax(c.r, 1.0f) * 2.0f;
        return RefColor{c.r / m, c.g / m, c.b / m};
    };
    const CurveFigures half = MeasureCurve(scene, Stored(scene, halved), 10.0f);
    EXPECT_NEAR(half.sdrRatio, 0.5, 0.01);
    EXPECT_NEAR(half.bandRatio, 0.5, 0.005);
    EXPECT_EQ(half.clippedPercent, 0.0);
    EXPECT_LT(half.hueErrorDegrees, 1.0);

    // Negative scene components count as 0; nothing above white leaves no hue figure.
    const std::vector<float> dark = {0.5f, -0.2f, 0.5f, 0.5f, 0.5f, -3.0f};
    const auto positive = [](RefColor c) {
        return RefColor{c.r, std::fmax(c.g, 0.0f), std::fmax(c.b, 0.0f)};
    };
    const CurveFigures d = MeasureCurve(dark, Stored(dark, positive), 10.0f);
    EXPECT_NEAR(d.sdrRatio, 1.0, 0.01);
    EXPECT_TRUE(std::isnan(d.hueErrorDegrees));
    // Colour past the peak was never shown as it is: with the peak at 1.4 x white no pixel
    // above white is left to judge the hue by.
    EXPECT_TRUE(std::isnan(
        MeasureCurve(scene, Stored(scene, [](RefColor c) { return c; }), 1.4f).hueErrorDegrees));
}

TEST(CurveFigures, MedianOfOddEvenAndNoValuesLeavesNaNOut) {
    EXPECT_EQ(Median({3.0, 1.0, 2.0}), 2.0);
    EXPECT_EQ(Median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_TRUE(std::isnan(Median({})));
    const double nan = std::nan("");
    EXPECT_EQ(Median({nan, 5.0, 1.0, nan, 3.0}), 3.0);
    EXPECT_TRUE(std::isnan(Median({nan, nan})));
}

} // namespace
