// The real embedded tone-mapper on a software device asked for as WARP: compiled by the system's
// D3DCompile, drawn by RenderToneMapped and compared with the CPU reference. On Windows that is
// Microsoft's compiler and rasteriser; Wine 10 answers with its own compiler (vkd3d-shader) and
// its OpenGL device on llvmpipe. A compile failure fails the test on both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "capture/CaptureContext.h"
#include "support/HalfFloat.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"
#include "support/WarpDeviceTest.h"
#include "support/ToneMapReference.h"
#include "support/WineDetect.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/ToneMapRender.h"

namespace {

// A frame's texels in the format's own layout, rows tightly packed, and for each texel the
// float4 that the shader's Sample returns for it.
struct TestFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::vector<std::uint8_t> texels;
    std::vector<float> samples;

    void Add(const void* texel, std::size_t size, float r, float g, float b, float a) {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(texel);
        texels.insert(texels.end(), bytes, bytes + size);
        samples.insert(samples.end(), {r, g, b, a});
    }
};

std::uint32_t Lcg(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Rows 0 to 3: grey, red, green and blue ramps from black to 10,000 nits (FP16 bit patterns up
// to 125.0, so every brightness range gets its share, or PQ codes up to 1023); rows 4 to 7:
// random colours, in FP16 with some out-of-gamut (negative) components.
TestFrame HdrFrame(DXGI_FORMAT format) {
    constexpr std::uint32_t kWidth = 32;
    const bool fp16 = format == DXGI_FORMAT_R16G16B16A16_FLOAT;
    const std::uint32_t top = fp16 ? 0x57D0 : 1023;
    TestFrame f;
    f.width = kWidth;
    f.height = 8;
    f.format = format;
    std::uint32_t seed = 3;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint32_t level[3] = {};
            for (std::uint32_t ch = 0; ch < 3; ++ch) {
                const bool lit = y == 0 || y == ch + 1;
                level[ch] = y >= 4 ? Lcg(seed) % (top + 1) : lit ? x * top / (kWidth - 1) : 0;
            }
            if (fp16) {
                std::uint16_t bits[4] = {0, 0, 0, 0x3C00};
                for (std::uint32_t ch = 0; ch < 3; ++ch) {
                    const bool negative = y >= 4 && Lcg(seed) % 8 == 0;
                    bits[ch] = static_cast<std::uint16_t>(level[ch] | (negative ? 0x8000 : 0));
                }
                f.Add(bits, sizeof(bits), HalfToFloat(bits[0]), HalfToFloat(bits[1]),
                      HalfToFloat(bits[2]), 1.0f);
            } else {
                const std::uint32_t texel =
                    level[0] | (level[1] << 10) | (level[2] << 20) | (3u << 30);
                f.Add(&texel, sizeof(texel), static_cast<float>(level[0]) / 1023.0f,
                      static_cast<float>(level[1]) / 1023.0f,
                      static_cast<float>(level[2]) / 1023.0f, 1.0f);
            }
        }
    }
    return f;
}

// The curves' edges in FP16: the largest channel at, just below and just above the knee
// (0.8 x white: 2.0 at white 200) and the peak (12.5 at peak 1000), and far beyond the peak;
// rows grey, a warm colour, and colours with out-of-gamut (negative) components, twice.
TestFrame EdgeFrame() {
    const float levels[] = {0.0f,   0.5f,        1.9990234f, 2.0f,        2.0019531f, 2.5f,
                            6.0f,   12.4921875f, 12.5f,      12.5078125f, 25.0f,      50.0f,
                            125.0f, 1000.0f,     20000.0f,   65504.0f};
    TestFrame f;
    f.width = static_cast<std::uint32_t>(std::size(levels));
    f.height = 8;
    f.format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (const float m : levels) {
            float rgb[3] = {m, m, m};
            if (y % 4 == 1) {
                rgb[1] = 0.5f * m;
                rgb[2] = 0.1f * m;
            } else if (y % 4 == 2) {
                rgb[1] = -0.3f;
                rgb[2] = 0.2f * m;
            } else if (y % 4 == 3) {
                rgb[0] = 0.1f * m;
                rgb[2] = -m;
            }
            const std::uint16_t bits[4] = {FloatToHalf(rgb[0]), FloatToHalf(rgb[1]),
                                           FloatToHalf(rgb[2]), 0x3C00};
            f.Add(bits, sizeof(bits), HalfToFloat(bits[0]), HalfToFloat(bits[1]),
                  HalfToFloat(bits[2]), 1.0f);
        }
    }
    return f;
}

// FP16 texels a faulty swapchain can hand on: +infinity, -infinity and NaNs (quiet, signalling,
// negative) in every channel, alone and beside finite values of every brightness.
TestFrame NonFiniteFrame() {
    const std::uint16_t odd[] = {0x7C00, 0xFC00, 0x7E00, 0x7C01, 0xFFFF};
    const std::uint16_t finite[] = {0x0000, 0x34CD, 0x3C00, 0x4100, 0x4A40, 0x5380, 0xB666};
    TestFrame f;
    f.width = 32;
    f.height = 8;
    f.format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    std::uint32_t seed = 7;
    for (std::uint32_t i = 0; i < f.width * f.height; ++i) {
        std::uint16_t bits[4] = {0, 0, 0, 0x3C00};
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            bits[ch] = Lcg(seed) % 3 == 0 ? odd[Lcg(seed) % std::size(odd)]
                                          : finite[Lcg(seed) % std::size(finite)];
        }
        f.Add(bits, sizeof(bits), HalfToFloat(bits[0]), HalfToFloat(bits[1]), HalfToFloat(bits[2]),
              1.0f);
    }
    return f;
}

// Every byte value in every channel, in three different orders, and alpha that is not 255.
TestFrame SdrFrame() {
    TestFrame f;
    f.width = 16;
    f.height = 16;
    f.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t bgra[4] = {
            static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7 + 3),
            static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 13)};
        f.Add(bgra, sizeof(bgra), bgra[2] / 255.0f, bgra[1] / 255.0f, bgra[0] / 255.0f,
              bgra[3] / 255.0f);
    }
    return f;
}

using WarpToneMapTest = WarpDeviceTest;

TEST_F(WarpToneMapTest, EmbeddedShaderMatchesTheReference) {
    const char* wine = WineVersion();
    std::printf("[warp] compiler and device of %s%s\n", wine != nullptr ? "Wine " : "Windows",
                wine != nullptr ? wine : "");
    ASSERT_NO_FATAL_FAILURE(CreatePipelinesQuietly(false));

    struct Case {
        const char* name;
        TestFrame frame;
        ColorMode colorMode;
        float whiteNits;
        float peakNits;
        float mode;    // what the render pass must choose for this format and output
        int tolerance; // in 8-bit steps; the dither and pow allow one for HDR
        ToneCurve curve = ToneCurve::Reinhard;
    };
    const TestFrame scRgb = HdrFrame(DXGI_FORMAT_R16G16B16A16_FLOAT);
    const TestFrame pq = HdrFrame(DXGI_FORMAT_R10G10B10A2_UNORM);
    const TestFrame edges = EdgeFrame();
    const TestFrame sdr = SdrFrame();
    const TestFrame nonFinite = NonFiniteFrame();
    constexpr ToneCurve kNatural = ToneCurve::Natural;
    const Case cases[] = {
        {"scRGB FP16", scRgb, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1},
        // FP16 duplication frames are scRGB also on a PQ output.
        {"scRGB FP16 on a PQ output", scRgb, ColorMode::Pq, 240.0f, 1500.0f, 3.0f, 1},
        {"PQ 10-bit", pq, ColorMode::Pq, 200.0f, 1000.0f, 2.0f, 1},
        {"PQ 10-bit, peak = white", pq, ColorMode::Pq, 203.0f, 203.0f, 2.0f, 1},
        {"SDR BGRA8", sdr, ColorMode::Sdr, 200.0f, 1000.0f, 0.0f, 0},
        {"scRGB edges", edges, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1},
        {"natural, scRGB FP16", scRgb, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1, kNatural},
        {"natural, PQ 10-bit", pq, ColorMode::Pq, 200.0f, 1000.0f, 2.0f, 1, kNatural},
        {"natural, PQ, peak = white", pq, ColorMode::Pq, 203.0f, 203.0f, 2.0f, 1, kNatural},
        {"natural, scRGB edges", edges, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1, kNatural},
        {"natural, edges, peak = white", edges, ColorMode::ScRgb, 200.0f, 200.0f, 3.0f, 1,
         kNatural},
        // Infinity as white, NaN as 0, under both curves.
        {"scRGB non-finite", nonFinite, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1},
        {"natural, scRGB non-finite", nonFinite, ColorMode::ScRgb, 200.0f, 1000.0f, 3.0f, 1,
         kNatural},
        // The curve is for HDR frames only: SDR still passes through exactly.
        {"natural, SDR BGRA8", sdr, ColorMode::Sdr, 200.0f, 1000.0f, 0.0f, 0, kNatural},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFrame& f = c.frame;
        ASSERT_TRUE(CreateTestFrameObjects(ctx, f.width, f.height, f.format, f.texels.data(),
                                           f.width * BytesPerPixel(f.format)));
        ASSERT_TRUE(CreateShotTargets(gpu.device, f.width, f.height, false, targets));
        // The render pass must choose the mode for this format and output; the user's curve
        // reaches the shader.
        ASSERT_TRUE(DrawToneMapped(gpu.context, pipelines, ctx.frameSrv,
                                   MakeConstants(c.whiteNits, c.peakNits, 1.0f,
                                                 ShaderModeFor(f.format, c.colorMode),
                                                 DXGI_MODE_ROTATION_IDENTITY, c.curve),
                                   SdrTarget(targets)));
        const std::vector<std::uint8_t> out =
            ReadTexture(ctx.gpu->device, ctx.gpu->context, targets.stagingTexture, 4);
        ASSERT_EQ(out.size(), std::size_t(f.width) * f.height * 4);

        const RefConstants k = {c.whiteNits, c.peakNits, 1.0f, c.mode,
                                static_cast<float>(static_cast<int>(c.curve))};
        int worst = 0;
        std::size_t differing = 0;
        std::size_t badAlpha = 0;
        std::string firstWorst;
        for (std::uint32_t y = 0; y < f.height; ++y) {
            for (std::uint32_t x = 0; x < f.width; ++x) {
                const std::size_t i = std::size_t(y) * f.width + x;
                float ref[4] = {};
                RefToneMapPixel(&f.samples[i * 4], k, x, y, ref);
                // The target holds BGRA bytes.
                const std::uint8_t want[3] = {RefToUnorm8(ref[2]), RefToUnorm8(ref[1]),
                                              RefToUnorm8(ref[0])};
                for (int ch = 0; ch < 3; ++ch) {
                    const int got = out[i * 4 + ch];
                    const int diff = std::abs(got - int(want[ch]));
                    differing += diff != 0 ? 1 : 0;
                    if (diff > worst) {
                        worst = diff;
                        firstWorst = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                     " channel " + "bgr"[ch] + ": got " + std::to_string(got) +
                                     ", reference " + std::to_string(want[ch]);
                    }
                }
                badAlpha += out[i * 4 + 3] != 255 ? 1 : 0;
            }
        }
        const std::size_t channels = out.size() / 4 * 3;
        std::printf("[warp] %-28s worst %d step(s), %zu of %zu channels differ (%.2f %%)\n", c.name,
                    worst, differing, channels, 100.0 * double(differing) / double(channels));
        EXPECT_LE(worst, c.tolerance) << firstWorst;
        EXPECT_EQ(badAlpha, 0u);
    }
}

} // namespace
