// The brightness summary: which pixels are sampled, which byte is read, and the sample cap.
#include "output/ShotStats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/ToneMapReference.h"

namespace {

// A BGRA image, every channel of every pixel (and every padding byte) set to fill.
struct Image {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pitch;
    std::vector<std::uint8_t> bytes;

    Image(std::uint32_t w, std::uint32_t h, std::uint8_t fill, std::uint32_t padding = 0)
        : width(w), height(h), pitch(w * 4 + padding), bytes(std::size_t(pitch) * h, fill) {}

    std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) {
        return &bytes[std::size_t(y) * pitch + std::size_t(x) * 4];
    }
    ShotStats Stats() const { return ComputeShotStats(bytes.data(), pitch, width, height); }
};

TEST(ShotStats, SevenBySevenTakesOnlyTheFirstPixel) {
    Image image(7, 7, 255);
    image.Pixel(0, 0)[2] = 100;
    const ShotStats stats = image.Stats();
    EXPECT_EQ(stats.samples, 1u);
    EXPECT_DOUBLE_EQ(stats.mean, 100.0);
    EXPECT_EQ(stats.peak, 100);
}

TEST(ShotStats, SamplesEverySeventhColumnOfEverySeventhRowThroughThePitch) {
    // 15 x 8: columns 0, 7, 14 of rows 0 and 7. Padding of 255 would show if the pitch were
    // ignored, and so would any unsampled pixel.
    Image image(15, 8, 255, 20);
    std::uint8_t value = 10;
    for (std::uint32_t y = 0; y < 8; y += 7) {
        for (std::uint32_t x = 0; x < 15; x += 7) {
            image.Pixel(x, y)[2] = value;
            value = static_cast<std::uint8_t>(value + 10);
        }
    }
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 15; ++x) {
            if (x % 7 != 0 || y % 7 != 0) {
                image.Pixel(x, y)[2] = 0;
            }
        }
    }
    const ShotStats stats = image.Stats();
    EXPECT_EQ(stats.samples, 6u);
    EXPECT_DOUBLE_EQ(stats.mean, 35.0);
    EXPECT_EQ(stats.peak, 60);
}

TEST(ShotStats, ReadsTheRedByteOnly) {
    struct Case {
        const char* what;
        std::uint8_t b, g, r, a;
        double mean;
        int peak;
    };
    const Case cases[] = {
        {"blue", 255, 0, 0, 255, 0.0, 0},
        {"white", 255, 255, 255, 255, 255.0, 255},
        {"red, transparent", 0, 0, 200, 0, 200.0, 200},
    };
    for (const Case& c : cases) {
        Image image(20, 20, 0);
        for (std::uint32_t y = 0; y < 20; ++y) {
            for (std::uint32_t x = 0; x < 20; ++x) {
                std::uint8_t* p = image.Pixel(x, y);
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                p[3] = c.a;
            }
        }
        const ShotStats stats = image.Stats();
        EXPECT_EQ(stats.samples, 9u) << c.what;
        EXPECT_DOUBLE_EQ(stats.mean, c.mean) << c.what;
        EXPECT_EQ(stats.peak, c.peak) << c.what;
    }
}

TEST(ShotStats, EmptyImageHasNoSamplesAndMeanZero) {
    const ShotStats stats = ComputeShotStats(nullptr, 0, 0, 0);
    EXPECT_EQ(stats.samples, 0u);
    EXPECT_DOUBLE_EQ(stats.mean, 0.0);
    EXPECT_EQ(stats.peak, 0);
}

TEST(ShotStats, LargeFrameStopsAt400001SamplesFromTheUpperRows) {
    // 7680 x 4320 holds 1098 x 618 = 678564 sample positions.
    Image image(7680, 4320, 10);
    const std::uint32_t perRow = 1098;
    auto sample = [&](std::uint32_t index) {
        return image.Pixel(index % perRow * 7, index / perRow * 7);
    };
    sample(400000)[2] = 200; // the last one taken
    sample(400001)[2] = 255; // the first one left out
    image.Pixel(7679 / 7 * 7, 4319 / 7 * 7)[2] = 255;
    const ShotStats stats = image.Stats();
    EXPECT_EQ(stats.samples, 400001u);
    EXPECT_EQ(stats.peak, 200);
    EXPECT_DOUBLE_EQ(stats.mean, (400000.0 * 10 + 200) / 400001.0);
}

} // namespace

TEST(StoredSdrWhite, IsWhatTheCurveMakesOfSdrWhite) {
    // The figures the statistics line and the README give.
    EXPECT_EQ(StoredSdrWhite(200, 1000, 1), 191);
    EXPECT_EQ(StoredSdrWhite(200, 200, 1), 255);
    EXPECT_EQ(StoredSdrWhite(1000, 80, 1), 255);
    // Against the reference of the shader's pixel stage, without its dither, over the ranges
    // the options take.
    for (const float white : {40.0f, 80.0f, 200.0f, 203.25f, 480.0f, 1000.0f}) {
        for (const float peak : {80.0f, 400.0f, 600.5f, 1000.0f, 4000.0f, 10000.0f}) {
            for (const float exposure : {1.0f / 16.0f, 0.5f, 1.0f, 1.5f, 4.0f, 16.0f}) {
                const RefConstants k = {white, peak, exposure, 3.0f};
                const float sample[4] = {white / 80.0f, white / 80.0f, white / 80.0f, 1.0f};
                const RefColor t = RefDesaturate(RefReinhard(RefDecode(sample, k), k));
                EXPECT_EQ(StoredSdrWhite(white, peak, exposure), RefToUnorm8(RefToSRGB(t.g)))
                    << white << " " << peak << " " << exposure;
                // The natural curve keeps SDR white below its knee as it is.
                const RefColor n = RefNatural(RefDecode(sample, k), k);
                EXPECT_EQ(StoredSdrWhite(white, peak, exposure, ToneCurve::Natural),
                          RefToUnorm8(RefToSRGB(n.g)))
                    << "natural " << white << " " << peak << " " << exposure;
            }
        }
    }
}
