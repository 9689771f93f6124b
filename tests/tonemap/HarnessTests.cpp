// The embedded shaders run on lavapipe against the CPU references: the tone-mapper (SDR and raw
// exactly, HDR within one 8-bit step through both curves, and the gain map's light code in alpha)
// and the PQ encoder, unrotated and in every rotation.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/PqEncodeReference.h"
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
    std::size_t badAlpha =
        0; // pixels whose alpha is not the reference's (unwritten ones among them)
    int worstAlphaStep = 0;
    std::string firstWorst;
    std::string firstWorstAlpha;
};

// Compares the whole target with the reference, output pixel by output pixel: each one shows the
// frame texel the rotation maps to it, and its dither follows the output position.
Comparison CompareWithReference(const HarnessFrame& f, const RefConstants& k,
                                std::uint32_t rotation, const HarnessImage<std::uint8_t>& out) {
    Comparison c;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = std::size_t(y) * out.width + x;
            const RefTexel src = RefRotatedSource(rotation, f.width, f.height, x, y);
            float sample[4] = {};
            SampleOf(f, std::size_t(src.y) * f.width + src.x, sample);
            float ref[4] = {};
            RefToneMapPixel(sample, k, x, y, ref);
            // BGRA byte order in the target.
            const std::uint8_t expected[3] = {RefToUnorm8(ref[2]), RefToUnorm8(ref[1]),
                                              RefToUnorm8(ref[0])};
            for (int ch = 0; ch < 3; ++ch) {
                const int diff = std::abs(int(out.values[i * 4 + ch]) - int(expected[ch]));
                ++c.channels;
                if (diff != 0) {
                    ++c.differing;
                }
                if (diff > c.worstStep) {
                    c.worstStep = diff;
                    c.firstWorst = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                   " channel " + "bgr"[ch] + ": got " +
                                   std::to_string(out.values[i * 4 + ch]) + ", reference " +
                                   std::to_string(expected[ch]);
                }
            }
            const int alphaDiff = std::abs(int(out.values[i * 4 + 3]) - int(RefToUnorm8(ref[3])));
            if (alphaDiff != 0) {
                ++c.badAlpha;
            }
            if (alphaDiff > c.worstAlphaStep) {
                c.worstAlphaStep = alphaDiff;
                c.firstWorstAlpha = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                    ": alpha " + std::to_string(out.values[i * 4 + 3]) +
                                    ", reference " + std::to_string(RefToUnorm8(ref[3]));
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

    // The whole constant block, with the output's rotation.
    HarnessImage<std::uint8_t> RunRotated(const HarnessFrame& f, const RefConstants& k,
                                          std::uint32_t rotation) {
        const float scale = k.lightOffset > 0.0f ? RefLightScale(k) : 0.0f;
        const float constants[kHarnessConstantCount] = {
            k.whiteNits,     k.peakNits, k.exposure,    k.mode,
            float(rotation), k.curve,    k.lightOffset, scale};
        return harness_->RunToneMap(f, constants);
    }

    // Runs one input and checks it against the reference within maxStep per colour channel and
    // maxAlphaStep in alpha; prints the measured difference.
    void ExpectMatch(const std::string& name, const HarnessFrame& f, const RefConstants& k,
                     std::uint32_t rotation, int maxStep, int maxAlphaStep = 0) {
        SCOPED_TRACE(name);
        const HarnessImage<std::uint8_t> out = RunRotated(f, k, rotation);
        const RefSize size = RefRotatedSize(rotation, f.width, f.height);
        ASSERT_EQ(out.width, size.width);
        ASSERT_EQ(out.height, size.height);
        ASSERT_EQ(out.values.size(), std::size_t(out.width) * out.height * 4);
        const Comparison c = CompareWithReference(f, k, rotation, out);
        std::printf("[harness] %-40s %5ux%-4u worst %d step(s), %zu of %zu channels differ "
                    "(%.3f%%)\n",
                    name.c_str(), out.width, out.height, c.worstStep, c.differing, c.channels,
                    100.0 * double(c.differing) / double(c.channels));
        EXPECT_LE(c.worstStep, maxStep) << c.firstWorst;
        if (k.lightOffset > 0.0f) {
            std::printf("[harness] %-40s light code in alpha: worst %d step(s), %zu of %zu "
                        "pixels differ\n",
                        name.c_str(), c.worstAlphaStep, c.badAlpha, c.channels / 3);
        }
        EXPECT_LE(c.worstAlphaStep, maxAlphaStep) << c.firstWorstAlpha;
        if (maxAlphaStep == 0) {
            EXPECT_EQ(c.badAlpha, 0u);
        }
        // A missing or misplaced dither also stays within one step, but it moves about a
        // quarter of all channels; only ulp-level differences of sin may flip a few.
        EXPECT_LE(double(c.differing), 0.01 * double(c.channels));
    }

    // Through both curves.
    void ExpectWithinOneStep(const std::string& name, const HarnessFrame& f, RefConstants k) {
        for (const float curve : {0.0f, 1.0f}) {
            k.curve = curve;
            ExpectMatch(curve > 0.5f ? name + ", natural" : name, f, k, 0, 1);
        }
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

TEST_F(HarnessTest, CurveEdgesMatchTheReference) {
    // Columns: the largest channel at, just below and just above the knee (0.8 x white, scRGB 2.0
    // at white 200) and the peak (12.5 at peak 1000), and far beyond it up to FP16's largest
    // value. Rows: grey, a warm colour, colours with out-of-gamut (negative) components, each
    // shape repeated so that the dither takes several values.
    const float levels[] = {0.0f,   0.5f,        1.9990234f, 2.0f,        2.0019531f, 2.5f,
                            6.0f,   12.4921875f, 12.5f,      12.5078125f, 25.0f,      50.0f,
                            125.0f, 1000.0f,     20000.0f,   65504.0f};
    constexpr std::uint32_t kShapes = 4;
    constexpr std::uint32_t kRepeats = 8;
    const std::uint32_t width = std::uint32_t(std::size(levels));
    const HarnessFrame f =
        MakeHalf(width, kShapes * kRepeats, [&](std::uint32_t x, std::uint32_t y) {
            const float m = levels[x];
            switch (y % kShapes) {
            case 0:
                return Texel{m, m, m, 1.0f};
            case 1:
                return Texel{m, 0.5f * m, 0.1f * m, 1.0f};
            case 2:
                return Texel{m, -0.3f, 0.2f * m, 1.0f};
            default:
                return Texel{0.1f * m, m, -m, 1.0f};
            }
        });
    ExpectWithinOneStep("edges, white 200 peak 1000", f, {200.0f, 1000.0f, 1.0f, 3.0f});
    // Peak = white: the knee at 2.0 and white at 2.5.
    ExpectWithinOneStep("edges, peak = white", f, {200.0f, 200.0f, 1.0f, 3.0f});
    // Knee and peak land elsewhere: white 80 puts the knee at 0.8 and the peak 400 at 5.0.
    ExpectWithinOneStep("edges, white 80 peak 400, exposure 2", f, {80.0f, 400.0f, 2.0f, 3.0f});
}

TEST_F(HarnessTest, NonFiniteTexelsMatchTheReference) {
    // What a faulty swapchain can hand on, beside finite colours of every brightness: +infinity
    // (white), -infinity (a negative component), and NaN of either sign (0).
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {inf, -inf, nan, -nan};
    const float finite[] = {0.0f, 0.3f, 1.0f, 2.5f, 12.5f, 60.0f, -0.4f};
    std::uint32_t seed = 11;
    const HarnessFrame f = MakeHalf(64, 16, [&](std::uint32_t, std::uint32_t) {
        float rgb[3] = {};
        for (float& v : rgb) {
            v = Lcg(seed) % 3 == 0 ? odd[Lcg(seed) % std::size(odd)]
                                   : finite[Lcg(seed) % std::size(finite)];
        }
        return Texel{rgb[0], rgb[1], rgb[2], 1.0f};
    });
    ExpectWithinOneStep("non-finite texels", f, {200.0f, 1000.0f, 1.0f, 3.0f});
}

TEST_F(HarnessTest, HdrPanoramasMatchTheReference) {
    const char* names[] = {"city", "forest", "interior", "studio"};
    for (const char* name : names) {
        const std::string path = std::string(ZUNO_PANORAMA_DIR) + "/" + name + ".exr";
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " (blender-data, scripts/setup)";
        const HarnessFrame f = LoadPanorama(path);
        ExpectWithinOneStep(std::string("panorama ") + name, f, {200.0f, 1000.0f, 1.0f, 3.0f});
    }
}

// The gain map's light code in alpha, for shots that get one: within one step of the reference on
// every range of light (ramps from black to 10,000 nits, beyond the peak, out-of-gamut and
// non-finite colours, a panorama), turned too; the colour channels stay as without it.
TEST_F(HarnessTest, LightCodeInAlphaMatchesTheReference) {
    const float offset = 1.0f / 64.0f;
    const HarnessFrame pqRamps =
        MakeRgb10A2(1024, 4, [](std::uint32_t x, std::uint32_t y, std::uint32_t c[3]) {
            for (std::uint32_t ch = 0; ch < 3; ++ch) {
                c[ch] = (y == 0 || y == ch + 1) ? x : 0;
            }
        });
    const HarnessFrame scRgbRamps = MakeHalf(1024, 4, [](std::uint32_t x, std::uint32_t y) {
        const float v = 125.0f * float(x) / 1023.0f;
        return Texel{(y == 0 || y == 1) ? v : 0.0f, (y == 0 || y == 2) ? v : 0.0f,
                     (y == 0 || y == 3) ? v : 0.0f, 1.0f};
    });
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {inf, -inf, nan, 0.0f, 0.004f, 0.3f, 2.5f, 60.0f, -0.4f, -8.0f};
    std::uint32_t seed = 23;
    const HarnessFrame mixed = MakeHalf(96, 32, [&](std::uint32_t, std::uint32_t) {
        float rgb[3] = {};
        for (float& v : rgb) {
            v = odd[Lcg(seed) % std::size(odd)];
        }
        return Texel{rgb[0], rgb[1], rgb[2], 1.0f};
    });
    const std::string forest = std::string(ZUNO_PANORAMA_DIR) + "/forest.exr";
    ASSERT_TRUE(std::filesystem::exists(forest)) << forest << " (blender-data, scripts/setup)";
    const HarnessFrame panorama = LoadPanorama(forest);
    struct Case {
        const char* name;
        const HarnessFrame* frame;
        RefConstants k;
        std::uint32_t rotation;
    };
    const Case cases[] = {
        {"light code, PQ ramps", &pqRamps, {200.0f, 1000.0f, 1.0f, 2.0f, 0.0f, offset}, 0},
        {"light code, PQ ramps, peak 4000",
         &pqRamps,
         {203.0f, 4000.0f, 1.0f, 2.0f, 1.0f, offset},
         0},
        {"light code, scRGB ramps", &scRgbRamps, {200.0f, 1000.0f, 1.0f, 3.0f, 0.0f, offset}, 0},
        {"light code, scRGB ramps, exposure 2",
         &scRgbRamps,
         {80.0f, 400.0f, 2.0f, 3.0f, 1.0f, offset},
         0},
        {"light code, odd colours, turned 90",
         &mixed,
         {200.0f, 1000.0f, 1.0f, 3.0f, 0.0f, offset},
         2},
        {"light code, panorama forest", &panorama, {200.0f, 1000.0f, 1.0f, 3.0f, 0.0f, offset}, 0},
    };
    for (const Case& c : cases) {
        ExpectMatch(c.name, *c.frame, c.k, c.rotation, 1, 1);
    }
}

// ---- Rotation and raw copy -------------------------------------------------------------------

// DXGI_MODE_ROTATION values.
constexpr std::uint32_t kRotations[] = {0, 1, 2, 3, 4};

std::string RotationName(const char* what, std::uint32_t rotation) {
    return std::string(what) + ", rotation " + std::to_string(rotation);
}

// A 9x6 frame in scan-out orientation: a colour of its own in each corner, a marker at (2, 1) off
// both centre lines, a gradient elsewhere, and alpha values other than 255 throughout.
constexpr std::uint32_t kRed = 0x0AFF0000u;
constexpr std::uint32_t kGreen = 0x4600FF00u;
constexpr std::uint32_t kBlue = 0x820000FFu;
constexpr std::uint32_t kYellow = 0xBEFFFF00u;
constexpr std::uint32_t kMarker = 0xFAFF00FFu;

HarnessFrame AsymmetricFrame() {
    return MakeBgra8(9, 6, [](std::uint32_t x, std::uint32_t y) {
        if (x == 2 && y == 1) {
            return kMarker;
        }
        if (y == 0 || y == 5) {
            if (x == 0) {
                return y == 0 ? kRed : kBlue;
            }
            if (x == 8) {
                return y == 0 ? kGreen : kYellow;
            }
        }
        return (x * 25) | ((y * 40 + 7) << 8) | (100u << 16) | ((x * 7 + y * 13 + 1) << 24);
    });
}

// The same picture as scRGB light up to 6.0 (480 nits) per channel, alpha 0.5.
HarnessFrame AsymmetricHalfFrame() {
    const HarnessFrame bytes = AsymmetricFrame();
    return MakeHalf(bytes.width, bytes.height, [&bytes](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &bytes.texels[(std::size_t(y) * bytes.width + x) * 4];
        return Texel{p[2] * 6.0f / 255.0f, p[1] * 6.0f / 255.0f, p[0] * 6.0f / 255.0f, 0.5f};
    });
}

std::uint32_t PixelAt(const HarnessImage<std::uint8_t>& image, std::uint32_t x, std::uint32_t y) {
    std::uint32_t v = 0;
    std::memcpy(&v, &image.values[(std::size_t(y) * image.width + x) * 4], 4);
    return v;
}

TEST_F(HarnessTest, RotationTurnsTheFrameUprightAsTheMappingTableSays) {
    // Where the frame's corners and marker end up in the upright output. The frame arrives the
    // way the panel scans it out; with ROTATE90 the desktop lies turned a quarter counter-clockwise
    // in it (its top along the frame's left column), so the output turns it back clockwise.
    struct Case {
        std::uint32_t rotation;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t topLeft;
        std::uint32_t topRight;
        std::uint32_t bottomLeft;
        std::uint32_t bottomRight;
        std::uint32_t markerX;
        std::uint32_t markerY;
    };
    const Case cases[] = {
        {0, 9, 6, kRed, kGreen, kBlue, kYellow, 2, 1},
        {1, 9, 6, kRed, kGreen, kBlue, kYellow, 2, 1},
        {2, 6, 9, kBlue, kRed, kYellow, kGreen, 4, 2},
        {3, 9, 6, kYellow, kBlue, kGreen, kRed, 6, 4},
        {4, 6, 9, kGreen, kYellow, kRed, kBlue, 1, 6},
    };
    const HarnessFrame f = AsymmetricFrame();
    for (const Case& c : cases) {
        // The raw copy keeps every byte, alpha included; pass-through sets alpha to 255.
        for (const float mode : {-1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << ", mode " << mode);
            const std::uint32_t alpha = mode < 0.0f ? 0u : 0xFF000000u;
            const HarnessImage<std::uint8_t> out =
                RunRotated(f, {200.0f, 1000.0f, 1.0f, mode}, c.rotation);
            ASSERT_EQ(out.width, c.width);
            ASSERT_EQ(out.height, c.height);
            EXPECT_EQ(PixelAt(out, 0, 0), c.topLeft | alpha);
            EXPECT_EQ(PixelAt(out, c.width - 1, 0), c.topRight | alpha);
            EXPECT_EQ(PixelAt(out, 0, c.height - 1), c.bottomLeft | alpha);
            EXPECT_EQ(PixelAt(out, c.width - 1, c.height - 1), c.bottomRight | alpha);
            EXPECT_EQ(PixelAt(out, c.markerX, c.markerY), kMarker | alpha);
        }
    }
}

// The frame a panel scans out for an upright desktop: the desktop turned counter-clockwise by a
// quarter per step of the rotation (ROTATE90 one quarter, ROTATE180 two, ROTATE270 three).
HarnessFrame ScanOut(const HarnessFrame& desktop, std::uint32_t rotation) {
    HarnessFrame f = desktop;
    for (std::uint32_t turn = 1; turn < rotation; ++turn) {
        HarnessFrame turned{f.height, f.width, f.format,
                            std::vector<std::uint8_t>(f.texels.size())};
        // A quarter counter-clockwise: the top row becomes the left column, read upwards.
        for (std::uint32_t y = 0; y < turned.height; ++y) {
            for (std::uint32_t x = 0; x < turned.width; ++x) {
                const std::size_t from = std::size_t(x) * f.width + (f.width - 1 - y);
                std::memcpy(&turned.texels[(std::size_t(y) * turned.width + x) * 4],
                            &f.texels[from * 4], 4);
            }
        }
        f = std::move(turned);
    }
    return f;
}

TEST_F(HarnessTest, RawCopyStoresTheUprightDesktopForEveryRotation) {
    // Random bytes, alpha included, and odd sizes: the output must be the desktop itself.
    std::uint32_t seed = 23;
    const HarnessFrame desktop = MakeBgra8(333, 190, [&](std::uint32_t, std::uint32_t) {
        return (Lcg(seed) & 0xFFFFFF) | ((Lcg(seed) & 255) << 24);
    });
    for (std::uint32_t rotation : kRotations) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
        const HarnessFrame frame = ScanOut(desktop, rotation);
        const HarnessImage<std::uint8_t> out =
            RunRotated(frame, {200.0f, 1000.0f, 1.0f, -1.0f}, rotation);
        ASSERT_EQ(out.width, desktop.width);
        ASSERT_EQ(out.height, desktop.height);
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < out.values.size(); p += 4) {
            wrong += std::memcmp(&out.values[p], &desktop.texels[p], 4) != 0 ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(HarnessTest, EveryRotationMatchesTheReferenceInEachMode) {
    std::uint32_t seed = 31;
    const HarnessFrame bgra = MakeBgra8(97, 54, [&](std::uint32_t, std::uint32_t) {
        return (Lcg(seed) & 0xFFFFFF) | ((Lcg(seed) & 255) << 24);
    });
    const HarnessFrame corners = AsymmetricFrame();
    const HarnessFrame hdrCorners = AsymmetricHalfFrame();
    const HarnessFrame scRgb = MakeHalf(97, 54, [&](std::uint32_t x, std::uint32_t y) {
        auto pick = [&seed]() { return float(Lcg(seed) % 1000) / 100.0f; };
        return Texel{pick() + 0.1f * float(x), pick(), pick() + 0.2f * float(y), 0.5f};
    });
    struct Case {
        const char* name;
        const HarnessFrame* frame;
        float mode;
        int maxStep;
    };
    const Case cases[] = {
        {"SDR pass-through", &bgra, 0.0f, 0}, {"SDR pass-through, corners", &corners, 0.0f, 0},
        {"raw copy", &bgra, -1.0f, 0},        {"raw copy, corners", &corners, -1.0f, 0},
        {"scRGB", &scRgb, 3.0f, 1},           {"scRGB, corners", &hdrCorners, 3.0f, 1},
    };
    for (std::uint32_t rotation : kRotations) {
        for (const Case& c : cases) {
            ExpectMatch(RotationName(c.name, rotation), *c.frame, {200.0f, 1000.0f, 1.0f, c.mode},
                        rotation, c.maxStep);
        }
    }
}

// ---- The HDR original's PQ encoder
// ---------------------------------------------------------------

// Runs the encoder and returns the worst difference from expected(x, y, channel) over all colour
// channels; alpha must be 65535 everywhere. Prints the measured difference.
int RunPqEncodeAndCompare(
    VulkanHarness& harness, const std::string& name, const HarnessFrame& f, float mode,
    std::uint32_t rotation,
    const std::function<std::uint16_t(const float sample[4], int channel)>& expected) {
    const float constants[kHarnessConstantCount] = {200.0f,          1000.0f, 1.0f, mode,
                                                    float(rotation), 0.0f,    0.0f, 0.0f};
    const HarnessImage<std::uint16_t> out = harness.RunPqEncode(f, constants);
    const RefSize size = RefRotatedSize(rotation, f.width, f.height);
    EXPECT_EQ(out.width, size.width);
    EXPECT_EQ(out.height, size.height);
    if (out.width != size.width || out.height != size.height) {
        return 65535;
    }
    int worst = 0;
    std::size_t differing = 0;
    std::string where;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const RefTexel src = RefRotatedSource(rotation, f.width, f.height, x, y);
            float sample[4] = {};
            SampleOf(f, std::size_t(src.y) * f.width + src.x, sample);
            const std::uint16_t* px = &out.values[(std::size_t(y) * out.width + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                const int want = expected(sample, ch);
                const int diff = std::abs(int(px[ch]) - want);
                differing += diff != 0 ? 1 : 0;
                if (diff > worst) {
                    worst = diff;
                    where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                            "rgb"[ch] + ": got " + std::to_string(px[ch]) + ", reference " +
                            std::to_string(want);
                }
            }
            EXPECT_EQ(px[3], 65535) << "alpha at " << x << "," << y;
        }
    }
    std::printf("[harness] %-40s %5ux%-4u worst %d of 65535, %zu of %zu channels differ%s%s\n",
                name.c_str(), out.width, out.height, worst, differing,
                std::size_t(out.width) * out.height * 3, worst > 0 ? ": " : "", where.c_str());
    return worst;
}

TEST_F(HarnessTest, PqEncoderMatchesTheReferenceForScRgb) {
    // Grey at 0, 80, 203, 1000 and 10,000 nits, primaries, a negative component, light beyond
    // 10,000 nits, and mixed colours; alpha other than 1.
    const std::vector<Texel> values = {
        {0.0f, 0.0f, 0.0f, 0.3f},          {1.0f, 1.0f, 1.0f, 0.3f},
        {2.5375f, 2.5375f, 2.5375f, 0.3f}, {12.5f, 12.5f, 12.5f, 0.3f},
        {125.0f, 125.0f, 125.0f, 0.3f},    {12.5f, 0.0f, 0.0f, 0.3f},
        {0.0f, 12.5f, 0.0f, 0.3f},         {0.0f, 0.0f, 12.5f, 0.3f},
        {-0.5f, 1.0f, 2.0f, 0.3f},         {-3.0f, -1.0f, -0.25f, 0.3f},
        {200.0f, 300.0f, 150.0f, 0.3f},    {65504.0f, 1.0f, 0.5f, 0.3f},
    };
    std::uint32_t seed = 41;
    const HarnessFrame f = MakeHalf(16, 9, [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t(y) * 16 + x;
        if (i < values.size()) {
            return values[i];
        }
        auto pick = [&seed]() { return float(Lcg(seed) % 3000) / 100.0f - 2.0f; };
        return Texel{pick(), pick(), pick(), 1.0f};
    });
    const auto expected = [](const float sample[4], int channel) {
        double code[3] = {};
        RefPqEncodeScRgb(sample, code);
        return RefToUnorm16(code[channel]);
    };
    for (std::uint32_t rotation : kRotations) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
        EXPECT_LE(RunPqEncodeAndCompare(*harness_, RotationName("PQ encoder, scRGB", rotation), f,
                                        3.0f, rotation, expected),
                  2);
    }
}

TEST_F(HarnessTest, PqEncoderKeepsEveryTenBitCodeExactly) {
    // Every code 0..1023 in each channel, in three different orders, with every 2-bit alpha.
    const HarnessFrame f =
        MakeRgb10A2(32, 32, [](std::uint32_t x, std::uint32_t y, std::uint32_t c[3]) {
            const std::uint32_t i = y * 32 + x;
            c[0] = i;
            c[1] = 1023 - i;
            c[2] = (i * 37 + 5) & 1023;
        });
    HarnessFrame withAlpha = f;
    for (std::size_t i = 0; i < withAlpha.texels.size(); i += 4) {
        withAlpha.texels[i + 3] =
            static_cast<std::uint8_t>((withAlpha.texels[i + 3] & 0x3F) | (((i / 4) & 3) << 6));
    }
    const auto expected = [](const float sample[4], int channel) {
        return RefPq10ToUnorm16(std::uint32_t(std::lround(sample[channel] * 1023.0f)));
    };
    for (std::uint32_t rotation : kRotations) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
        EXPECT_EQ(RunPqEncodeAndCompare(*harness_,
                                        RotationName("PQ encoder, 10-bit codes", rotation),
                                        withAlpha, 2.0f, rotation, expected),
                  0);
    }
    // A long ramp: 1024 wide, and 1024 high once turned.
    const HarnessFrame ramp =
        MakeRgb10A2(1024, 1, [](std::uint32_t x, std::uint32_t, std::uint32_t c[3]) {
            c[0] = x;
            c[1] = x ^ 0x155;
            c[2] = 1023 - x;
        });
    for (std::uint32_t rotation : {0u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "ramp, rotation " << rotation);
        EXPECT_EQ(RunPqEncodeAndCompare(*harness_,
                                        RotationName("PQ encoder, 1024x1 ramp", rotation), ramp,
                                        2.0f, rotation, expected),
                  0);
    }
}

} // namespace
