// The CPU model of the PQ encoder on its own, at published SMPTE ST 2084 code values, so that the
// harness and the Wine tests compare the shader with something known to be right.
#include <gtest/gtest.h>

#include <array>

#include "support/PqEncodeReference.h"

#include <cstdint>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                m[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return m;
}

Matrix Inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix inv = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cofactor of m[c][r], from the rows and columns other than c and r.
            const int r0 = (c + 1) % 3;
            const int r1 = (c + 2) % 3;
            const int c0 = (r + 1) % 3;
            const int c1 = (r + 2) % 3;
            inv[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    return inv;
}

// Linear RGB of these primaries and white point (CIE 1931 x, y) to XYZ: the primaries' XYZ as
// columns, each scaled so that RGB 1, 1, 1 is the white point at Y = 1.
Matrix RgbToXyz(const double (&xy)[4][2]) {
    auto xyz = [](const double(&p)[2]) {
        return std::array<double, 3>{p[0] / p[1], 1.0, (1.0 - p[0] - p[1]) / p[1]};
    };
    Matrix primaries = {};
    for (int c = 0; c < 3; ++c) {
        const std::array<double, 3> p = xyz(xy[c]);
        for (int r = 0; r < 3; ++r) {
            primaries[r][c] = p[r];
        }
    }
    const std::array<double, 3> white = xyz(xy[3]);
    const Matrix inverse = Inverse(primaries);
    Matrix m = primaries;
    for (int c = 0; c < 3; ++c) {
        const double scale =
            inverse[c][0] * white[0] + inverse[c][1] * white[1] + inverse[c][2] * white[2];
        for (int r = 0; r < 3; ++r) {
            m[r][c] *= scale;
        }
    }
    return m;
}

// BT.709 to BT.2020 from the two recommendations' primaries and their common white, D65.
Matrix Bt709To2020() {
    const double bt709[4][2] = {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}};
    const double bt2020[4][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}};
    return Multiply(Inverse(RgbToXyz(bt2020)), RgbToXyz(bt709));
}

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
    const Matrix m = Bt709To2020();
    // The derivation itself, against the four places BT.2087 publishes.
    EXPECT_NEAR(m[0][0], 0.6274, 5e-5);
    EXPECT_NEAR(m[1][1], 0.9195, 5e-5);
    EXPECT_NEAR(m[2][0], 0.0164, 5e-5);

    // Each BT.709 primary alone at 1000 nits: its column of the matrix, in every channel.
    for (int primary = 0; primary < 3; ++primary) {
        SCOPED_TRACE(primary);
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        rgb[primary] = 12.5f;
        double code[3] = {};
        RefPqEncodeScRgb(rgb, code);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(code[row], RefPqEncode(m[row][primary] * 1000.0), 1e-6) << "row " << row;
        }
    }
    // Grey keeps its level through the primaries conversion: 2.5375 is 203 nits.
    const float grey[3] = {2.5375f, 2.5375f, 2.5375f};
    double code[3] = {};
    RefPqEncodeScRgb(grey, code);
    for (double c : code) {
        EXPECT_NEAR(c, RefPqEncode(203.0), 1e-6);
    }
    // Negatives are clamped after the conversion, not before: green here stays positive.
    const float mixed[3] = {-0.5f, 0.05f, 0.0f};
    RefPqEncodeScRgb(mixed, code);
    EXPECT_EQ(code[0], RefPqEncode(0.0));
    const double green = (m[1][0] * -0.5 + m[1][1] * double(0.05f)) * 80.0;
    ASSERT_GT(green, 0.0);
    EXPECT_NEAR(code[1], RefPqEncode(green), 1e-6);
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
