// The gain map's light code in the tone-mapper's alpha on a software device asked for as WARP,
// compiled by the system's D3DCompile (Wine 10: vkd3d-shader and llvmpipe): the codes against the
// CPU reference, the block light the writer reads from them against the frame's exact light, and
// on PQ desktops its map against the one it makes from the PQ original's read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/CaptureContext.h"
#include "output/GainMap.h"
#include "support/HalfFloat.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"
#include "support/ToneMapReference.h"
#include "support/WarpDeviceTest.h"
#include "tonemap/LightCode.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/ToneMapRender.h"

namespace {

std::uint32_t Lcg(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The frame's texels in the format's own layout, and what the shader's Sample returns for each.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::vector<std::uint8_t> texels;
    std::vector<float> samples; // RGBA
};

// Odd-sized, so that the last column and row of blocks hold fewer pixels: ramps from black to
// far beyond any peak, random colours with out-of-gamut components (FP16) or random PQ codes.
Frame HdrFrame(DXGI_FORMAT format) {
    Frame f;
    f.width = 37;
    f.height = 11;
    f.format = format;
    std::uint32_t seed = 5;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < f.width; ++x) {
            const bool ramp = y < 3;
            if (format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
                std::uint16_t bits[4] = {0, 0, 0, 0x3C00};
                for (int ch = 0; ch < 3; ++ch) {
                    const float v =
                        ramp ? std::pow(2.0f, float(x) * 0.4f - 6.0f) * (ch == int(y) ? 1.0f : 0.3f)
                             : float(Lcg(seed) % 4000) / 100.0f;
                    const bool negative = !ramp && Lcg(seed) % 6 == 0;
                    bits[ch] = FloatToHalf(negative ? -0.05f * v : v);
                    f.samples.push_back(HalfToFloat(bits[ch]));
                }
                f.samples.push_back(1.0f);
                f.texels.insert(f.texels.end(), reinterpret_cast<std::uint8_t*>(bits),
                                reinterpret_cast<std::uint8_t*>(bits) + sizeof(bits));
            } else {
                std::uint32_t level[3] = {};
                for (std::uint32_t ch = 0; ch < 3; ++ch) {
                    level[ch] = ramp ? x * 1023 / (f.width - 1) * (ch == y ? 1 : 0) + x * 10
                                     : Lcg(seed) % 1024;
                    level[ch] = std::min(level[ch], 1023u);
                    f.samples.push_back(float(level[ch]) / 1023.0f);
                }
                f.samples.push_back(1.0f);
                const std::uint32_t texel =
                    level[0] | (level[1] << 10) | (level[2] << 20) | (3u << 30);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&texel);
                f.texels.insert(f.texels.end(), bytes, bytes + 4);
            }
        }
    }
    return f;
}

// log2 of a light in nits over white plus the map's offset: the stops the map is judged in.
double Stops(double nits, double white) {
    return std::log2(nits / white + kGainMapOffset);
}

using LightCodeWarpTest = WarpDeviceTest;

TEST_F(LightCodeWarpTest, TheCodesMatchTheReferenceAndGiveTheFramesLight) {
    ASSERT_NO_FATAL_FAILURE(CreatePipelinesQuietly(true));
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        ColorMode colorMode;
        DXGI_MODE_ROTATION rotation;
        float whiteNits; // the curve's, which the map's gains are in units of
        float peakNits;
    };
    const Case cases[] = {
        {"scRGB", DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb, DXGI_MODE_ROTATION_IDENTITY,
         200.0f, 1000.0f},
        {"scRGB, bright white, low peak", DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb,
         DXGI_MODE_ROTATION_IDENTITY, 320.0f, 450.0f},
        {"scRGB turned 90", DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb,
         DXGI_MODE_ROTATION_ROTATE90, 200.0f, 1000.0f},
        {"scRGB turned 270", DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb,
         DXGI_MODE_ROTATION_ROTATE270, 240.0f, 1500.0f},
        {"PQ", DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Pq, DXGI_MODE_ROTATION_IDENTITY, 200.0f,
         1000.0f},
        {"PQ turned 180", DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Pq,
         DXGI_MODE_ROTATION_ROTATE180, 203.0f, 4000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame f = HdrFrame(c.format);
        ASSERT_TRUE(CreateTestFrameObjects(ctx, f.width, f.height, f.format, f.texels.data(),
                                           f.width * BytesPerPixel(f.format)));
        const bool sideways =
            c.rotation == DXGI_MODE_ROTATION_ROTATE90 || c.rotation == DXGI_MODE_ROTATION_ROTATE270;
        const std::uint32_t width = sideways ? f.height : f.width;
        const std::uint32_t height = sideways ? f.width : f.height;
        ASSERT_TRUE(CreateShotTargets(gpu.device, width, height, true, targets));
        const float mode = ShaderModeFor(f.format, c.colorMode);
        const ToneMapConstants curve = WithLightCode(
            MakeConstants(c.whiteNits, c.peakNits, 1.0f, mode, c.rotation), kGainMapOffset);
        // The base image with its codes and the PQ original (absolute light: its white is the
        // detected one), as a --jpeg and a --hdr press draw them.
        ASSERT_TRUE(
            DrawToneMapped(gpu.context, pipelines, ctx.frameSrv, curve, SdrTarget(targets)));
        ASSERT_TRUE(DrawPqEncoded(gpu.context, pipelines, ctx.frameSrv,
                                  MakeConstants(80.0f, c.peakNits, 1.0f, mode, c.rotation),
                                  HdrTarget(targets)));
        const std::vector<std::uint8_t> base =
            ReadTexture(gpu.device, gpu.context, targets.stagingTexture, 4);
        const std::vector<std::uint8_t> pqBytes =
            ReadTexture(gpu.device, gpu.context, targets.hdrStagingTexture, 8);
        ASSERT_EQ(base.size(), std::size_t(width) * height * 4);
        ASSERT_EQ(pqBytes.size(), std::size_t(width) * height * 8);
        std::vector<std::uint16_t> pq(pqBytes.size() / 2);
        std::memcpy(pq.data(), pqBytes.data(), pqBytes.size());

        // Pixel by pixel, the code against the reference's.
        RefConstants k = {c.whiteNits, c.peakNits, 1.0f, mode};
        k.lightOffset = static_cast<float>(kGainMapOffset);
        int worstCode = 0;
        std::string whereCode;
        // Each pixel's light as the monitor showed it, unquantised: BT.709 luminance in nits,
        // each channel at most the peak.
        std::vector<double> exact(std::size_t(width) * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const RefTexel t =
                    RefRotatedSource(std::uint32_t(c.rotation), f.width, f.height, x, y);
                const float* sample = &f.samples[(std::size_t(t.y) * f.width + t.x) * 4];
                const RefColor seen = RefDecode(sample, k);
                const double w = double(c.peakNits) / c.whiteNits;
                exact[std::size_t(y) * width + x] =
                    (0.2126 * std::min<double>(seen.r, w) + 0.7152 * std::min<double>(seen.g, w) +
                     0.0722 * std::min<double>(seen.b, w)) *
                    c.whiteNits;
                const int want = RefToUnorm8(RefLightCode(sample, k));
                const int got = base[(std::size_t(y) * width + x) * 4 + 3];
                if (std::abs(got - want) > worstCode) {
                    worstCode = std::abs(got - want);
                    whereCode = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                                std::to_string(got) + ", reference " + std::to_string(want);
                }
            }
        }
        EXPECT_LE(worstCode, 1) << whereCode;

        GainMapSource fromPq;
        fromPq.base = base.data();
        fromPq.pq = pq.data();
        fromPq.width = width;
        fromPq.height = height;
        fromPq.whiteNits = c.whiteNits;
        fromPq.peakNits = c.peakNits;
        GainMapSource fromCodes = fromPq;
        fromCodes.pq = nullptr;
        fromCodes.lightInAlpha = true;

        // Block by block, the light from the codes: within half a code's step of the exact light
        // (and the reference's one step), in stops.
        const LightCodeRange range = LightCodeRangeOf(c.whiteNits, c.peakNits, kGainMapOffset);
        const double step = (range.high - range.low) / 255.0;
        const std::vector<float> light = GainMapBlockNits(fromCodes, kGainMapScale);
        const std::uint32_t mapWidth = (width + 1) / 2;
        ASSERT_EQ(light.size(), std::size_t(mapWidth) * ((height + 1) / 2));
        double worstLight = 0.0;
        std::string where;
        for (std::size_t i = 0; i < light.size(); ++i) {
            const std::uint32_t bx = std::uint32_t(i % mapWidth) * 2;
            const std::uint32_t by = std::uint32_t(i / mapWidth) * 2;
            double sum = 0.0;
            int count = 0;
            for (std::uint32_t y = by; y < std::min(by + 2, height); ++y) {
                for (std::uint32_t x = bx; x < std::min(bx + 2, width); ++x) {
                    sum += exact[std::size_t(y) * width + x];
                    ++count;
                }
            }
            const double want = sum / count;
            const double error = std::abs(Stops(light[i], c.whiteNits) - Stops(want, c.whiteNits));
            if (error > worstLight) {
                worstLight = error;
                where = "block " + std::to_string(i) + ": from the codes " +
                        std::to_string(light[i]) + " nits, exactly " + std::to_string(want);
            }
        }
        EXPECT_LE(worstLight, step) << where;

        // On PQ desktops the PQ original holds the same light (scRGB's colours beyond BT.2020 it
        // clips): the map from the codes is its map, the codes' step apart.
        GainMap mapFromCodes;
        ASSERT_TRUE(ComputeGainMap(fromCodes, kGainMapScale, &mapFromCodes));
        ASSERT_EQ(mapFromCodes.width, mapWidth);
        ASSERT_EQ(mapFromCodes.height, (height + 1) / 2);
        int worst = 0;
        double mapStep = 0.0;
        if (c.colorMode == ColorMode::Pq) {
            GainMap mapFromPq;
            ASSERT_TRUE(ComputeGainMap(fromPq, kGainMapScale, &mapFromPq));
            ASSERT_EQ(mapFromCodes.pixels.size(), mapFromPq.pixels.size());
            for (std::size_t i = 0; i < mapFromPq.pixels.size(); ++i) {
                worst = std::max(worst,
                                 std::abs(int(mapFromCodes.pixels[i]) - int(mapFromPq.pixels[i])));
            }
            mapStep = (mapFromPq.values.gainMapMax - mapFromPq.values.gainMapMin) / 255.0;
            // The light's error in map steps, and one for the map's own rounding.
            EXPECT_LE(worst, int(std::ceil(step / mapStep)) + 1);
            EXPECT_NEAR(mapFromCodes.values.gainMapMin, mapFromPq.values.gainMapMin, step);
            EXPECT_NEAR(mapFromCodes.values.gainMapMax, mapFromPq.values.gainMapMax, step);
            EXPECT_EQ(mapFromCodes.values.hdrCapacityMax, mapFromPq.values.hdrCapacityMax);
        }
        std::printf("[warp] light code %-30s codes worst %d step(s), block light within %.4f "
                    "stops of the exact (a code step %.4f)",
                    c.name, worstCode, worstLight, step);
        if (mapStep > 0.0) {
            std::printf(", map worst %d step(s) of %.4f stops from the PQ original's", worst,
                        mapStep);
        }
        std::printf("\n");
    }
}

} // namespace
