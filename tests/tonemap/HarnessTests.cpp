// The embedded tone-mapper run on lavapipe against the CPU reference: SDR exactly, HDR within one
// 8-bit step per channel (the dither included), on synthetic ramps and on real HDR panoramas.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ToneMapReference.h"
#include "tonemap/Panorama.h"
#include "tonemap/VulkanHarness.h"

namespace {

struct Texel {
    float r;
    float g;
    float b;
    float a;
};

HarnessFrame MakeBgra8(std::uint32_t w, std::uint32_t h,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& bgra) {
    HarnessFrame f{w, h, HarnessFormat::Bgra8, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t v = bgra(x, y);
            std::memcpy(&f.texels[(std::size_t(y) * w + x) * 4], &v, 4);
        }
    }
    return f;
}

// 10-bit code values for red, green and blue; alpha is the full 2-bit value.
HarnessFrame
MakeRgb10A2(std::uint32_t w, std::uint32_t h,
            const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t[3])>& codes) {
    HarnessFrame f{w, h, HarnessFormat::Rgb10A2, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t c[3] = {};
            codes(x, y, c);
            const std::uint32_t v =
                (c[0] & 1023) | ((c[1] & 1023) << 10) | ((c[2] & 1023) << 20) | (3u << 30);
            std::memcpy(&f.texels[(std::size_t(y) * w + x) * 4], &v, 4);
        }
    }
    return f;
}

HarnessFrame MakeHalf(std::uint32_t w, std::uint32_t h,
                      const std::function<Texel(std::uint32_t, std::uint32_t)>& value) {
    HarnessFrame f{w, h, HarnessFormat::Rgba16Float,
                   std::vector<std::uint8_t>(std::size_t(w) * h * 8)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Texel t = value(x, y);
            const std::uint16_t bits[4] = {half(t.r).bits(), half(t.g).bits(), half(t.b).bits(),
                                           half(t.a).bits()};
            std::memcpy(&f.texels[(std::size_t(y) * w + x) * 8], bits, 8);
        }
    }
    return f;
}

// What the shader's Sample returns for a texel: the format's own decoding to float.
void SampleOf(const HarnessFrame& f, std::size_t index, float out[4]) {
    switch (f.format) {
    case HarnessFormat::Bgra8: {
        const std::uint8_t* p = &f.texels[index * 4];
        out[0] = p[2] / 255.0f;
        out[1] = p[1] / 255.0f;
        out[2] = p[0] / 255.0f;
        out[3] = p[3] / 255.0f;
        return;
    }
    case HarnessFormat::Rgb10A2: {
        std::uint32_t v = 0;
        std::memcpy(&v, &f.texels[index * 4], 4);
        out[0] = (v & 1023) / 1023.0f;
        out[1] = ((v >> 10) & 1023) / 1023.0f;
        out[2] = ((v >> 20) & 1023) / 1023.0f;
        out[3] = (v >> 30) / 3.0f;
        return;
    }
    case HarnessFormat::Rgba16Float: {
        std::uint16_t bits[4] = {};
        std::memcpy(bits, &f.texels[index * 8], 8);
        for (int i = 0; i < 4; ++i) {
            half hv;
            hv.setBits(bits[i]);
            out[i] = float(hv);
        }
        return;
    }
    }
}

struct Comparison {
    int worstStep = 0;
    std::size_t differing = 0; // channels that are not equal to the reference
    std::size_t channels = 0;
    std::size_t badAlpha = 0; // pixels whose alpha is not 255 (unwritten ones among them)
    std::string firstWorst;
};

Comparison CompareWithReference(const HarnessFrame& f, const RefConstants& k,
                                const std::vector<std::uint8_t>& out) {
    Comparison c;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < f.width; ++x) {
            const std::size_t i = std::size_t(y) * f.width + x;
            float sample[4] = {};
            SampleOf(f, i, sample);
            float ref[4] = {};
            RefToneMapPixel(sample, k, x, y, ref);
            // BGRA byte order in the target.
            const std::uint8_t expected[3] = {RefToUnorm8(ref[2]), RefToUnorm8(ref[1]),
                                              RefToUnorm8(ref[0])};
            for (int ch = 0; ch < 3; ++ch) {
                const int diff = std::abs(int(out[i * 4 + ch]) - int(expected[ch]));
                ++c.channels;
                if (diff != 0) {
                    ++c.differing;
                }
                if (diff > c.worstStep) {
                    c.worstStep = diff;
                    c.firstWorst = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                   " channel " + "bgr"[ch] + ": got " +
                                   std::to_string(out[i * 4 + ch]) + ", reference " +
                                   std::to_string(expected[ch]);
                }
            }
            if (out[i * 4 + 3] != 255) {
                ++c.badAlpha;
            }
        }
    }
    return c;
}

std::uint32_t Lcg(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

class HarnessTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::filesystem::create_directories(ZUNO_HARNESS_WORK_DIR);
        try {
            harness_ = new VulkanHarness(ZUNO_GLSLANG_VALIDATOR, ZUNO_HARNESS_WORK_DIR);
            std::printf("[harness] device: %s\n", harness_->DeviceName().c_str());
        } catch (const std::exception& e) {
            setupError_ = new std::string(e.what());
        }
    }
    static void TearDownTestSuite() {
        delete harness_;
        harness_ = nullptr;
        delete setupError_;
        setupError_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(harness_, nullptr) << (setupError_ != nullptr ? *setupError_ : "");
    }

    std::vector<std::uint8_t> Run(const HarnessFrame& f, const RefConstants& k) {
        const float constants[4] = {k.whiteNits, k.peakNits, k.exposure, k.mode};
        return harness_->Run(f, constants);
    }

    // Runs one HDR input and checks it against the reference; prints the measured difference.
    void ExpectWithinOneStep(const char* name, const HarnessFrame& f, const RefConstants& k) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> out = Run(f, k);
        ASSERT_EQ(out.size(), std::size_t(f.width) * f.height * 4);
        const Comparison c = CompareWithReference(f, k, out);
        std::printf("[harness] %-34s %5ux%-4u worst %d step(s), %zu of %zu channels differ "
                    "(%.3f%%)\n",
                    name, f.width, f.height, c.worstStep, c.differing, c.channels,
                    100.0 * double(c.differing) / double(c.channels));
        EXPECT_LE(c.worstStep, 1) << c.firstWorst;
        EXPECT_EQ(c.badAlpha, 0u);
        // A missing or misplaced dither also stays within one step, but it moves about a
        // quarter of all channels; only ulp-level differences of sin may flip a few.
        EXPECT_LE(double(c.differing), 0.01 * double(c.channels));
    }

    static VulkanHarness* harness_;
    static std::string* setupError_;
};

VulkanHarness* HarnessTest::harness_ = nullptr;
std::string* HarnessTest::setupError_ = nullptr;

TEST_F(HarnessTest, SdrPassesThroughExactlyWithAlphaOne) {
    // Every byte value in every channel, in a pattern that is not symmetric, and random alpha.
    std::uint32_t seed = 7;
    const HarnessFrame f = MakeBgra8(96, 48, [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t i = y * 96 + x;
        const std::uint32_t b = i & 255;
        const std::uint32_t g = (i * 7 + 3) & 255;
        const std::uint32_t r = (255 - (i & 255) + y) & 255;
        return b | (g << 8) | (r << 16) | ((Lcg(seed) & 255) << 24);
    });
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 0.0f};
    const std::vector<std::uint8_t> out = Run(f, k);
    ASSERT_EQ(out.size(), f.texels.size());
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < out.size(); p += 4) {
        const bool same = out[p] == f.texels[p] && out[p + 1] == f.texels[p + 1] &&
                          out[p + 2] == f.texels[p + 2] && out[p + 3] == 255;
        if (!same && wrong++ == 0) {
            ADD_FAILURE() << "first wrong pixel " << (p / 4) % 96 << "," << (p / 4) / 96;
        }
    }
    EXPECT_EQ(wrong, 0u);
    std::printf("[harness] %-34s %5ux%-4u worst 0 step(s) required, %zu pixels differ\n",
                "SDR BGRA8 pass-through", f.width, f.height, wrong);
}

TEST_F(HarnessTest, PqFramesMatchTheReference) {
    // Row 0 grey, rows 1 to 3 one primary each: every 10-bit code from 0 (0 nits) to 1023
    // (10,000 nits).
    const HarnessFrame ramps =
        MakeRgb10A2(1024, 4, [](std::uint32_t x, std::uint32_t y, std::uint32_t c[3]) {
            for (std::uint32_t ch = 0; ch < 3; ++ch) {
                c[ch] = (y == 0 || y == ch + 1) ? x : 0;
            }
        });
    std::uint32_t seed = 11;
    const HarnessFrame mixed =
        MakeRgb10A2(64, 64, [&](std::uint32_t, std::uint32_t, std::uint32_t c[3]) {
            for (std::uint32_t ch = 0; ch < 3; ++ch) {
                c[ch] = Lcg(seed) % 1024;
            }
        });
    ExpectWithinOneStep("PQ ramps 0..10000 nits", ramps, {200.0f, 1000.0f, 1.0f, 2.0f});
    ExpectWithinOneStep("PQ ramps, peak = white", ramps, {203.0f, 203.0f, 1.0f, 2.0f});
    ExpectWithinOneStep("PQ mixed colours", mixed, {240.0f, 1500.0f, 1.0f, 2.0f});
}

TEST_F(HarnessTest, ScRgbFramesMatchTheReference) {
    // Grey and primary ramps from 0 to 125.0 (10,000 nits).
    const HarnessFrame ramps = MakeHalf(1024, 4, [](std::uint32_t x, std::uint32_t y) {
        const float v = 125.0f * float(x) / 1023.0f;
        return Texel{(y == 0 || y == 1) ? v : 0.0f, (y == 0 || y == 2) ? v : 0.0f,
                     (y == 0 || y == 3) ? v : 0.0f, 1.0f};
    });
    // Saturated colours with out-of-gamut (negative) components, as wide-gamut content gives.
    std::uint32_t seed = 5;
    const HarnessFrame saturated = MakeHalf(64, 32, [&](std::uint32_t, std::uint32_t) {
        auto pick = [&seed]() { return float(Lcg(seed) % 4000) / 100.0f - 8.0f; };
        const float main = float(Lcg(seed) % 2000) / 100.0f;
        Texel t{pick(), pick(), pick(), 1.0f};
        switch (Lcg(seed) % 4) {
        case 0:
            t = {main, 0.0f, 0.0f, 1.0f};
            break;
        case 1:
            t = {-0.3f * main, main, -0.05f * main, 1.0f};
            break;
        case 2:
            t.b = main;
            break;
        default:
            break;
        }
        return t;
    });
    // Wider than 4096, so the dither runs at large positions.
    const HarnessFrame wide = MakeHalf(4500, 3, [&](std::uint32_t, std::uint32_t) {
        auto pick = [&seed]() { return float(Lcg(seed) % 1000) / 100.0f; };
        return Texel{pick(), pick(), pick(), 1.0f};
    });
    ExpectWithinOneStep("scRGB ramps 0..125", ramps, {200.0f, 1000.0f, 1.0f, 3.0f});
    ExpectWithinOneStep("scRGB saturated and negative", saturated, {80.0f, 600.0f, 1.0f, 3.0f});
    ExpectWithinOneStep("scRGB saturated, exposure 0.5", saturated, {200.0f, 1000.0f, 0.5f, 3.0f});
    ExpectWithinOneStep("scRGB 4500 wide", wide, {200.0f, 1000.0f, 1.0f, 3.0f});
}

TEST_F(HarnessTest, HdrPanoramasMatchTheReference) {
    const char* names[] = {"city", "forest", "interior", "studio"};
    for (const char* name : names) {
        const std::string path = std::string(ZUNO_PANORAMA_DIR) + "/" + name + ".exr";
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " (blender-data, scripts/setup)";
        const HarnessFrame f = LoadPanorama(path);
        ExpectWithinOneStep((std::string("panorama ") + name).c_str(), f,
                            {200.0f, 1000.0f, 1.0f, 3.0f});
    }
}

} // namespace
