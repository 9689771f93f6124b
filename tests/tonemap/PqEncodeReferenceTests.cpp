// The CPU model of the PQ encoder on its own, at published SMPTE ST 2084 code values, so that the
// harness and the Wine tests compare the shader with something known to be right.
#include <gtest/gtest.h>

#include "support/PqEncodeReference.h"

#include <cstdint>

namespace {

TEST(PqEncodeReference, EncodesPublishedLuminanceValues) {
    struct Case {
        double nits;
        double code;
        double tolerance;
    };
    const Case cases[] = {
        {0.0, 0.0, 1e-6},                                  // black sits just above code 0
        {100.0, 0.508078, 1e-6},  {203.0, 0.580689, 1e-6}, // BT.2408 reference white
        {1000.0, 0.751827, 1e-6}, {10000.0, 1.0, 1e-12},
        {25000.0, 1.0, 1e-12}, // beyond the curve: clamped
        {-5.0, 0.0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nits);
        EXPECT_NEAR(RefPqEncode(c.nits), c.code, c.tolerance);
    }
    // Monotonic, so every brighter value gets a code at least as high.
    double last = RefPqEncode(0.0);
    for (double nits = 0.5; nits <= 10000.0; nits *= 1.1) {
        const double code = RefPqEncode(nits);
        ASSERT_GT(code, last) << nits;
        last = code;
    }
}

TEST(PqEncodeReference, ScRgbIsEightyNitsPerUnitInBt2020) {
    // Grey keeps its level through the primaries conversion: 2.5375 is 203 nits.
    const float grey[3] = {2.5375f, 2.5375f, 2.5375f};
    double code[3] = {};
    RefPqEncodeScRgb(grey, code);
    for (double c : code) {
        EXPECT_NEAR(c, RefPqEncode(203.0), 1e-6);
    }
    // BT.709 red lies inside BT.2020: mostly red, some green and blue.
    const float red[3] = {12.5f, 0.0f, 0.0f};
    RefPqEncodeScRgb(red, code);
    EXPECT_NEAR(code[0], RefPqEncode(0.6274039 * 1000.0), 1e-9);
    EXPECT_NEAR(code[1], RefPqEncode(0.0690973 * 1000.0), 1e-9);
    EXPECT_NEAR(code[2], RefPqEncode(0.0163915 * 1000.0), 1e-9);
    // Negatives are clamped after the conversion, not before: green here is
    // 0.0690973 * -0.5 + 0.9195404 * 0.05 of 80 nits, which stays positive.
    const float mixed[3] = {-0.5f, 0.05f, 0.0f};
    RefPqEncodeScRgb(mixed, code);
    EXPECT_EQ(code[0], RefPqEncode(0.0));
    EXPECT_NEAR(code[1], RefPqEncode((0.0690973 * -0.5 + 0.9195404 * double(0.05f)) * 80.0), 1e-9);
    EXPECT_EQ(code[2], RefPqEncode(0.0));
}

TEST(PqEncodeReference, SixteenBitExpansion) {
    EXPECT_EQ(RefToUnorm16(0.0), 0);
    EXPECT_EQ(RefToUnorm16(1.0), 65535);
    EXPECT_EQ(RefToUnorm16(1.5), 65535);
    EXPECT_EQ(RefToUnorm16(-0.2), 0);
    EXPECT_EQ(RefToUnorm16(0.5), 32768);
    EXPECT_EQ(RefToUnorm16(RefPqEncode(0.0)), 0);
    // Ten-bit codes: the ends, and codes whose exact value lies just either side of a half.
    EXPECT_EQ(RefPq10ToUnorm16(0), 0);
    EXPECT_EQ(RefPq10ToUnorm16(1023), 65535);
    EXPECT_EQ(RefPq10ToUnorm16(1), 64);      // 64.06
    EXPECT_EQ(RefPq10ToUnorm16(820), 52530); // 52530.4985
    EXPECT_EQ(RefPq10ToUnorm16(203), 13005); // 13004.5015
    for (std::uint32_t c = 0; c < 1024; ++c) {
        ASSERT_EQ(RefPq10ToUnorm16(c), RefToUnorm16(double(c) / 1023.0)) << c;
    }
}

} // namespace
