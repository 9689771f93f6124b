// The CPU reference of the tone-mapper on its own, at the curve's defining numbers and at
// published PQ values, so that the harness compares the shader with something known to be right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/ToneMapReference.h"
#include "tonemap/LightCode.h"

namespace {

// The light code in alpha against what the writer reads it as (LightOfCode): each grey's light
// comes back within half a step in stops of light over white plus the offset, black is 0, the peak
// and anything above it 255, and without an offset alpha stays 1.
TEST(ToneMapReference, TheLightCodeIsReadBackAsTheLightItCodes) {
    const float offset = 1.0f / 64.0f;
    struct Case {
        float whiteNits;
        float peakNits;
        float mode;
    } cases[] = {{200.0f, 1000.0f, 3.0f}, {80.0f, 4000.0f, 3.0f}, {240.0f, 600.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whiteNits << " " << c.peakNits << " " << c.mode);
        RefConstants k = {c.whiteNits, c.peakNits, 1.0f, c.mode};
        k.lightOffset = offset;
        const LightCodeRange range = LightCodeRangeOf(c.whiteNits, c.peakNits, offset);
        const double step = (range.high - range.low) / 255.0;
        double worst = 0.0;
        int previous = -1;
        for (int i = 0; i <= 400; ++i) {
            // Greys from 0.01 nits to 1.5 times the peak, evenly in stops.
            const double nits = 0.01 * std::pow(c.peakNits * 150.0, i / 400.0);
            float sample[4] = {float(nits / 80.0), float(nits / 80.0), float(nits / 80.0), 1.0f};
            if (c.mode < 2.5f) {
                // The PQ code value of that grey.
                const double y = std::pow(nits / 10000.0, 2610.0 / 16384.0);
                const double e =
                    std::pow((3424.0 / 4096.0 + 2413.0 / 128.0 * y) / (1.0 + 2392.0 / 128.0 * y),
                             2523.0 / 4096.0 * 128.0);
                sample[0] = sample[1] = sample[2] = float(e);
            }
            const int code = RefToUnorm8(RefLightCode(sample, k));
            EXPECT_GE(code, previous);
            previous = code;
            const double shown = std::min(nits, double(c.peakNits));
            const double back = LightOfCode(code, c.whiteNits, c.peakNits, offset);
            worst = std::max(worst, std::abs(std::log2(back / c.whiteNits + offset) -
                                             std::log2(shown / c.whiteNits + offset)));
        }
        EXPECT_LE(worst, 0.5 * step + 1e-3);
        EXPECT_EQ(previous, 255);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        EXPECT_EQ(RefToUnorm8(RefLightCode(black, k)), 0);
        EXPECT_EQ(LightOfCode(0, c.whiteNits, c.peakNits, offset), 0.0);
        EXPECT_NEAR(LightOfCode(255, c.whiteNits, c.peakNits, offset), c.peakNits, 1e-6);
        // The pixel stage's alpha is the code with an offset, 1 without.
        const float grey[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        float out[4] = {};
        RefToneMapPixel(grey, k, 0, 0, out);
        EXPECT_EQ(out[3], RefLightCode(grey, k));
        EXPECT_LT(out[3], 1.0f);
        k.lightOffset = 0.0f;
        RefToneMapPixel(grey, k, 0, 0, out);
        EXPECT_EQ(out[3], 1.0f);
    }
}

TEST(ToneMapReference, PqDecodesToPublishedLuminance) {
    EXPECT_EQ(RefPQtoNits(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(RefPQtoNits(1.0f), 10000.0f);
    // SMPTE ST 2084 code values of 100 and 1000 nits.
    EXPECT_NEAR(RefPQtoNits(0.508078f), 100.0f, 0.05f);
    EXPECT_NEAR(RefPQtoNits(0.751827f), 1000.0f, 0.5f);
    // Below zero is black, not a NaN.
    EXPECT_EQ(RefPQtoNits(-0.25f), 0.0f);
}

TEST(ToneMapReference, PqGreyStaysGreyThroughThePrimariesConversion) {
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 2.0f};
    for (float e : {0.0f, 0.25f, 0.58f, 1.0f}) {
        SCOPED_TRACE(e);
        const float sample[4] = {e, e, e, 1.0f};
        const RefColor c = RefDecode(sample, k);
        const float expected = RefPQtoNits(e) / 200.0f;
        EXPECT_NEAR(c.r, expected, 1e-5f * expected + 1e-9f);
        EXPECT_NEAR(c.g, expected, 1e-5f * expected + 1e-9f);
        EXPECT_NEAR(c.b, expected, 1e-5f * expected + 1e-9f);
    }
    // A BT.2020 red lies outside BT.709: more red, and the negative green and blue become 0.
    const float red[4] = {0.6f, 0.0f, 0.0f, 1.0f};
    const RefColor c = RefDecode(red, k);
    EXPECT_NEAR(c.r, 1.6604910f * RefPQtoNits(0.6f) / 200.0f, 1e-4f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    // A mixed colour uses the rows as rows: green = -0.1245505 R + 1.1328999 G - 0.0083494 B.
    const float mixed[4] = {0.5f, 0.6f, 0.4f, 1.0f};
    const RefColor m = RefDecode(mixed, k);
    const float g = (-0.1245505f * RefPQtoNits(0.5f) + 1.1328999f * RefPQtoNits(0.6f) -
                     0.0083494f * RefPQtoNits(0.4f)) /
                    200.0f;
    EXPECT_NEAR(m.g, g, 1e-5f);
}

TEST(ToneMapReference, ScRgbDecodesEightyNitsPerUnitAndClampsNegatives) {
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 3.0f};
    const float sample[4] = {2.5f, 5.0f, -3.0f, 1.0f};
    const RefColor c = RefDecode(sample, k);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 2.0f);
    // Left negative, -1.2 would meet the curve's pole at -1 and come out positive.
    EXPECT_EQ(c.b, 0.0f);

    const RefConstants half = {200.0f, 1000.0f, 0.5f, 3.0f};
    EXPECT_FLOAT_EQ(RefDecode(sample, half).g, 1.0f);

    float out[4] = {};
    const float deepNegative[4] = {-3.0f, -40.0f, -0.5f, 1.0f};
    RefToneMapPixel(deepNegative, k, 3, 9, out);
    EXPECT_EQ(RefToUnorm8(out[0]), 0);
    EXPECT_EQ(RefToUnorm8(out[1]), 0);
    EXPECT_EQ(RefToUnorm8(out[2]), 0);
}

TEST(ToneMapReference, NonFiniteComponentsAreWhiteForInfinityAndZeroForNaNUnderBothCurves) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float sample[3];
        float sameAs[3]; // the finite texel it must give; white when its first value is -1
    };
    const Case cases[] = {
        {"+inf red", {inf, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"+inf in all", {inf, inf, inf}, {-1.0f, 0.0f, 0.0f}},
        {"+inf beside NaN", {0.5f, nan, inf}, {-1.0f, 0.0f, 0.0f}},
        {"NaN in all", {nan, nan, nan}, {0.0f, 0.0f, 0.0f}},
        {"NaN in green", {1.5f, nan, 0.2f}, {1.5f, 0.0f, 0.2f}},
        {"-inf is a negative component", {-inf, 3.0f, 0.4f}, {0.0f, 3.0f, 0.4f}},
        {"-NaN", {-nan, 0.7f, 0.7f}, {0.0f, 0.7f, 0.7f}},
    };
    for (const float curve : {0.0f, 1.0f}) {
        const RefConstants k = {200.0f, 1000.0f, 1.0f, 3.0f, curve};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (curve > 0.5f ? ", natural" : ", reinhard"));
            const float sample[4] = {c.sample[0], c.sample[1], c.sample[2], 1.0f};
            float out[4] = {};
            RefToneMapPixel(sample, k, 5, 2, out);
            if (c.sameAs[0] < 0.0f) {
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_EQ(RefToUnorm8(out[ch]), 255) << "channel " << ch;
                }
                continue;
            }
            const float finite[4] = {c.sameAs[0], c.sameAs[1], c.sameAs[2], 1.0f};
            float want[4] = {};
            RefToneMapPixel(finite, k, 5, 2, want);
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(out[ch], want[ch]) << "channel " << ch;
            }
        }
    }
}

TEST(ToneMapReference, CurveMapsThePeakToWhite) {
    struct Case {
        float white;
        float peak;
    };
    const Case cases[] = {{200.0f, 1000.0f}, {80.0f, 10000.0f}, {250.0f, 251.0f}, {203.0f, 600.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.white << " / " << c.peak);
        const RefConstants k = {c.white, c.peak, 1.0f, 3.0f};
        const float w = c.peak / c.white;
        const RefColor t = RefReinhard({w, w * 0.5f, 0.0f}, k);
        EXPECT_NEAR(t.r, 1.0f, 1e-6f);
        EXPECT_LT(t.g, 1.0f);
        EXPECT_EQ(t.b, 0.0f);
        // Beyond the peak the curve exceeds 1 and is left for the sRGB step to clip.
        EXPECT_GT(RefReinhard({2.0f * w, 0.0f, 0.0f}, k).r, 1.0f);
    }
}

TEST(ToneMapReference, SdrWhiteOnAnHdrDesktopIsStoredAs191) {
    // The README's figure: a white SDR window on an HDR desktop with SDR white 200 and peak 1000
    // nits (scRGB 2.5) keeps 52 % of its light and is stored as 191 of 255, not 255.
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 3.0f};
    const float white[4] = {2.5f, 2.5f, 2.5f, 1.0f};
    const RefColor t = RefDesaturate(RefReinhard(RefDecode(white, k), k));
    EXPECT_NEAR(t.r, 0.52f, 1e-6f);
    EXPECT_EQ(t.g, t.r);
    EXPECT_EQ(t.b, t.r);
    EXPECT_NEAR(RefToSRGB(t.r) * 255.0f, 190.84f, 0.01f);
    EXPECT_EQ(RefToUnorm8(RefToSRGB(t.r)), 191);
    // After the dither's half step either way the file holds 190 or 191.
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            float out[4] = {};
            RefToneMapPixel(white, k, x, y, out);
            const int stored = RefToUnorm8(out[0]);
            EXPECT_TRUE(stored == 190 || stored == 191) << x << "," << y << ": " << stored;
        }
    }
}

TEST(ToneMapReference, NoCompressionWhenPeakIsNotAboveWhite) {
    for (float peak : {200.0f, 120.0f}) {
        SCOPED_TRACE(peak);
        const RefConstants k = {200.0f, peak, 1.0f, 3.0f};
        const RefColor t = RefReinhard({0.25f, 1.0f, 3.0f}, k);
        EXPECT_FLOAT_EQ(t.r, 0.25f);
        EXPECT_FLOAT_EQ(t.g, 1.0f);
        EXPECT_FLOAT_EQ(t.b, 3.0f);
    }
}

TEST(ToneMapReference, DesaturationStartsAboveZeroPointEightAndEndsInGrey) {
    struct Case {
        RefColor in;
        float k; // expected blend towards grey
    };
    const Case cases[] = {
        {{0.8f, 0.1f, 0.0f}, 0.0f},
        {{0.3f, 0.8f, 0.5f}, 0.0f},
        {{0.8f + 0.5f / 0.6f, 0.2f, 0.1f}, 0.5f},
        {{0.1f, 0.2f, 0.8f + 1.0f / 0.6f}, 1.0f},
        {{5.0f, 0.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        const float l = 0.2126f * c.in.r + 0.7152f * c.in.g + 0.0722f * c.in.b;
        const RefColor t = RefDesaturate(c.in);
        EXPECT_NEAR(t.r, c.in.r + (l - c.in.r) * c.k, 1e-5f);
        EXPECT_NEAR(t.g, c.in.g + (l - c.in.g) * c.k, 1e-5f);
        EXPECT_NEAR(t.b, c.in.b + (l - c.in.b) * c.k, 1e-5f);
    }
}

TEST(ToneMapReference, SrgbEncodingAndDither) {
    EXPECT_EQ(RefToSRGB(0.0f), 0.0f);
    EXPECT_NEAR(RefToSRGB(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(RefToSRGB(0.0031308f), 0.04045f, 1e-5f);
    EXPECT_NEAR(RefToSRGB(0.18f), 0.46135f, 1e-4f);
    EXPECT_NEAR(RefToSRGB(4.0f), 1.0f, 1e-6f);
    EXPECT_EQ(RefToSRGB(-1.0f), 0.0f);

    // The dither is a function of position alone, in [0, 1), and not constant.
    float lo = 1.0f;
    float hi = 0.0f;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 5000; x += 7) {
            const float h = RefDither(x, y);
            ASSERT_GE(h, 0.0f);
            ASSERT_LT(h, 1.0f);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    }
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
    EXPECT_EQ(RefDither(123, 45), RefDither(123, 45));
}

TEST(ToneMapReference, ModeThresholdsChooseTheDecoding) {
    // One texel that reads differently in each mode.
    const float sample[4] = {0.5f, 0.25f, 0.125f, 0.3f};
    struct Case {
        float mode;
        const char* expect;
    };
    const Case cases[] = {{0.0f, "pass"}, {1.49f, "pass"}, {1.5f, "pq"},
                          {2.5f, "pq"},   {2.51f, "sc"},   {3.0f, "sc"}};
    float pq[4] = {};
    float sc[4] = {};
    RefToneMapPixel(sample, {200.0f, 1000.0f, 1.0f, 2.0f}, 0, 0, pq);
    RefToneMapPixel(sample, {200.0f, 1000.0f, 1.0f, 3.0f}, 0, 0, sc);
    ASSERT_NE(pq[0], sc[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        float out[4] = {};
        RefToneMapPixel(sample, {200.0f, 1000.0f, 1.0f, c.mode}, 0, 0, out);
        const std::string kind = c.expect;
        const float* want = kind == "pq" ? pq : sc;
        if (kind == "pass") {
            EXPECT_EQ(out[0], 0.5f);
            EXPECT_EQ(out[1], 0.25f);
            EXPECT_EQ(out[2], 0.125f);
        } else {
            EXPECT_EQ(out[0], want[0]);
            EXPECT_EQ(out[1], want[1]);
            EXPECT_EQ(out[2], want[2]);
        }
        EXPECT_EQ(out[3], 1.0f);
    }
}

// ---- The natural curve -------------------------------------------------------------------------

TEST(ToneMapReference, NaturalShoulderIsTheIdentityToTheKneeAndReachesOneAtThePeak) {
    struct Case {
        float white;
        float peak;
    };
    const Case cases[] = {{200.0f, 1000.0f}, {80.0f, 10000.0f}, {203.0f, 600.0f}, {250.0f, 251.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.white << " / " << c.peak);
        const float w = c.peak / c.white;
        for (const float m : {0.0f, 0.01f, 0.18f, 0.5f, kRefKnee}) {
            EXPECT_EQ(RefNaturalShoulder(m, w), m) << m;
        }
        EXPECT_NEAR(RefNaturalShoulder(w, w), 1.0f, 1e-6f);
        // Slope 1 at the knee: no kink where the shoulder starts.
        const float d = 1e-3f;
        EXPECT_NEAR((RefNaturalShoulder(kRefKnee + d, w) - kRefKnee) / d, 1.0f, 0.01f);
        // Rising all the way to the peak, never above 1, and 1 beyond it.
        float last = 0.0f;
        for (int i = 1; i <= 400; ++i) {
            const float m = w * float(i) / 200.0f;
            const float f = RefNaturalShoulder(m, w);
            ASSERT_GE(f, last) << m;
            ASSERT_LE(f, 1.0f) << m;
            last = f;
        }
        EXPECT_EQ(RefNaturalShoulder(3.0f * w, w), 1.0f);
    }
    // SDR white 200, peak 1000: w = 5, U = 21, g(1) = (1 + 1/441) / 2.
    EXPECT_NEAR(RefNaturalShoulder(1.0f, 5.0f), 0.8f + 0.2f * (1.0f + 1.0f / 441.0f) / 2.0f, 1e-6f);
    // With the peak at white there is no shoulder: clipped at 1.
    for (const float m : {0.5f, 0.9f, 1.0f, 7.0f}) {
        EXPECT_EQ(RefNaturalShoulder(m, 1.0f), std::min(m, 1.0f)) << m;
    }
}

TEST(ToneMapReference, NaturalCurveKeepsTheColourRatiosAndWhitensPastThePeak) {
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 3.0f, 1.0f};
    const float w = 5.0f;
    struct Case {
        RefColor in;
        float blend; // towards white: saturate((m - w) / (3 w))
    };
    const Case cases[] = {
        {{0.6f, 0.3f, 0.06f}, 0.0f},  // below the knee: as it is
        {{3.0f, 1.5f, 0.3f}, 0.0f},   // on the shoulder
        {{0.2f, 5.0f, 1.0f}, 0.0f},   // at the peak: the largest channel is 1
        {{12.5f, 1.25f, 0.0f}, 0.5f}, // halfway to white
        {{0.0f, 20.0f, 4.0f}, 1.0f},  // four times the peak: white
        {{100.0f, 100.0f, 10.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        const float m = std::max(c.in.r, std::max(c.in.g, c.in.b));
        const float scale = RefNaturalShoulder(m, w) / m;
        const RefColor t = RefNatural(c.in, k);
        EXPECT_NEAR(t.r, c.in.r * scale + (1.0f - c.in.r * scale) * c.blend, 1e-6f);
        EXPECT_NEAR(t.g, c.in.g * scale + (1.0f - c.in.g * scale) * c.blend, 1e-6f);
        EXPECT_NEAR(t.b, c.in.b * scale + (1.0f - c.in.b * scale) * c.blend, 1e-6f);
    }
    // Ratios exactly, before the peak: green stays half of red, blue a tenth.
    const RefColor t = RefNatural({3.0f, 1.5f, 0.3f}, k);
    EXPECT_NEAR(t.g / t.r, 0.5f, 1e-6f);
    EXPECT_NEAR(t.b / t.r, 0.1f, 1e-6f);
    const RefColor black = RefNatural({0.0f, 0.0f, 0.0f}, k);
    EXPECT_EQ(black.r, 0.0f);
    EXPECT_EQ(black.g, 0.0f);
    EXPECT_EQ(black.b, 0.0f);
}

TEST(ToneMapReference, NaturalCurveStoresTheSdrRangeAsSeen) {
    // SDR white 200, peak 1000 nits (scRGB 2.5 is SDR white). Through the whole pixel stage,
    // dither included, a level below the knee comes out within half a step of its plain sRGB
    // value; the default curve stores the midtones darker.
    const RefConstants natural = {200.0f, 1000.0f, 1.0f, 3.0f, 1.0f};
    const RefConstants reinhard = {200.0f, 1000.0f, 1.0f, 3.0f, 0.0f};
    for (const float level : {0.05f, 0.18f, 0.5f, 0.8f}) {
        SCOPED_TRACE(level);
        const float sample[4] = {level * 2.5f, level * 2.5f * 0.5f, level * 2.5f * 0.25f, 1.0f};
        const float seen = RefToSRGB(level) * 255.0f;
        for (std::uint32_t x = 0; x < 32; ++x) {
            float out[4] = {};
            RefToneMapPixel(sample, natural, x, 3, out);
            EXPECT_NEAR(out[0] * 255.0f, seen, 0.5f + 1e-3f) << x;
            EXPECT_NEAR(out[1] * 255.0f, RefToSRGB(level * 0.5f) * 255.0f, 0.5f + 1e-3f) << x;
            if (level >= 0.18f) {
                RefToneMapPixel(sample, reinhard, x, 3, out);
                EXPECT_LT(out[0] * 255.0f, seen - 5.0f) << x;
            }
        }
    }
    // A white SDR window sits above the knee: 0.900 of its light, 243 or 244 of 255, not 191.
    const float white[4] = {2.5f, 2.5f, 2.5f, 1.0f};
    const RefColor t = RefNatural(RefDecode(white, natural), natural);
    EXPECT_NEAR(t.r, 0.9002268f, 1e-5f);
    EXPECT_EQ(RefToUnorm8(RefToSRGB(t.r)), 243);
    // Negative components are black before the curve, and the curve threshold is 0.5.
    const float negative[4] = {-3.0f, 5.0f, -0.5f, 1.0f};
    const RefColor n = RefNatural(RefDecode(negative, natural), natural);
    EXPECT_EQ(n.r, 0.0f);
    EXPECT_EQ(n.b, 0.0f);
    for (const float curve : {0.49f, 0.51f}) {
        float out[4] = {};
        RefToneMapPixel(white, {200.0f, 1000.0f, 1.0f, 3.0f, curve}, 0, 0, out);
        EXPECT_EQ(RefToUnorm8(out[0]) > 200, curve > 0.5f) << curve;
    }
}

// ---- Rotation and raw copy ----------------------------------------------------------------------

TEST(ToneMapReference, RotatedSourceFollowsTheTextureCoordinateTable) {
    // The vertex stage maps output (u, v) to a frame coordinate; sampled at pixel centres with
    // point sampling, that must pick the texel the integer form names, on odd and even sizes.
    const std::uint32_t sizes[][2] = {{5, 3}, {4, 7}, {1, 6}};
    for (std::uint32_t rotation = 0; rotation <= 4; ++rotation) {
        for (const auto& size : sizes) {
            const std::uint32_t w = size[0];
            const std::uint32_t h = size[1];
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << ", " << w << "x" << h);
            const RefSize out = RefRotatedSize(rotation, w, h);
            const bool swapped = rotation == 2 || rotation == 4;
            EXPECT_EQ(out.width, swapped ? h : w);
            EXPECT_EQ(out.height, swapped ? w : h);
            for (std::uint32_t y = 0; y < out.height; ++y) {
                for (std::uint32_t x = 0; x < out.width; ++x) {
                    const double u = (x + 0.5) / out.width;
                    const double v = (y + 0.5) / out.height;
                    double fu = u;
                    double fv = v;
                    if (rotation == 2) {
                        fu = v;
                        fv = 1.0 - u;
                    } else if (rotation == 3) {
                        fu = 1.0 - u;
                        fv = 1.0 - v;
                    } else if (rotation == 4) {
                        fu = 1.0 - v;
                        fv = u;
                    }
                    const RefTexel t = RefRotatedSource(rotation, w, h, x, y);
                    EXPECT_EQ(t.x, std::uint32_t(fu * w)) << x << "," << y;
                    EXPECT_EQ(t.y, std::uint32_t(fv * h)) << x << "," << y;
                }
            }
        }
    }
}

TEST(ToneMapReference, RawCopyKeepsTheSampleWithItsAlpha) {
    const float sample[4] = {0.5f, 0.25f, 0.125f, 0.3f};
    struct Case {
        float mode;
        bool raw;
    };
    const Case cases[] = {{-1.0f, true}, {-0.51f, true}, {-0.5f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        float out[4] = {};
        RefToneMapPixel(sample, {200.0f, 1000.0f, 1.0f, c.mode}, 3, 4, out);
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[1], 0.25f);
        EXPECT_EQ(out[2], 0.125f);
        EXPECT_EQ(out[3], c.raw ? 0.3f : 1.0f);
    }
}

} // namespace
