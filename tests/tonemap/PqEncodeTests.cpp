// Wine tests of the HDR original's PQ encoder: Wine's own D3DCompile takes the embedded text, and
// draws on Wine's device match the CPU model for FP16 and R10G10B10A2 frames in every rotation.
#include <gtest/gtest.h>

#include <d3dcompiler.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "support/HalfFloat.h"
#include "capture/FrameResources.h"
#include "support/LogCapture.h"
#include "support/PqEncodeReference.h"
#include "support/TestDevice.h"
#include "support/ToneMapReference.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/ToneMapRender.h"
#include "tonemap/PqEncodeShaderSource.h"

namespace {

// Compiles one entry point of the embedded text with Wine's compiler; messages gets its text.
HRESULT CompileEncoder(const char* entry, const char* target, ComTemp<ID3DBlob>& code,
                       std::string& messages) {
    ComTemp<ID3DBlob> errors;
    const HRESULT hr = D3DCompile(PqEncodeShaderSource, PqEncodeShaderSourceSize, "PqEncode.hlsl",
                                  nullptr, nullptr, entry, target, D3DCOMPILE_OPTIMIZATION_LEVEL3,
                                  0, code.put(), errors.put());
    if (errors) {
        messages.assign(static_cast<const char*>(errors->GetBufferPointer()),
                        errors->GetBufferSize());
    }
    return hr;
}

// A frame in its texture format, with the 16-bit values the encoder must write for each texel.
struct EncoderFrame {
    std::uint32_t width;
    std::uint32_t height;
    DXGI_FORMAT format;
    std::vector<std::uint8_t> texels;
    std::function<std::uint16_t(std::size_t texel, int channel)> expected;
    int tolerance; // in 16-bit steps
    float mode;
};

// The product's own pass: the PQ encoder compiled by Wine's compiler, the frame group and the
// 16-bit targets, DrawPqEncoded, read back from the hdr target.
class PqEncodeTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTestDevice(ctx, gpu));
        ASSERT_TRUE(CreateToneMapPipelines(gpu.device, true, pipelines));
    }
    void TearDown() override {
        ReleaseShotTargets(targets);
        ReleaseToneMapPipelines(pipelines);
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
    }

    // Draws the frame through the encoder with the given rotation and returns the hdr target's
    // values, rows tightly packed; empty on failure.
    std::vector<std::uint16_t> Draw(const EncoderFrame& f, std::uint32_t rotation) {
        std::vector<std::uint16_t> values;
        const std::uint32_t bytesPerTexel = BytesPerPixel(f.format);
        ComTemp<ID3D11Texture2D> frame(CreateTestTexture(ctx.gpu->device, f.width, f.height,
                                                         f.format, f.texels.data(),
                                                         f.width * bytesPerTexel));
        if (!frame) {
            ADD_FAILURE() << "frame texture";
            return values;
        }
        D3D11_TEXTURE2D_DESC desc = {};
        frame->GetDesc(&desc);
        ctx.rotation = static_cast<DXGI_MODE_ROTATION>(rotation);
        const ColorMode colorMode = f.mode < 2.5f ? ColorMode::Pq : ColorMode::ScRgb;
        if (!EnsureFrameResources(ctx, desc) ||
            !CreateShotTargets(gpu.device, ctx.imageWidth, ctx.imageHeight, true, targets)) {
            ADD_FAILURE() << "frame group";
            return values;
        }
        ctx.gpu->context->CopyResource(ctx.frameTexture, frame.get());
        // Alpha 0 marks pixels the draw leaves out.
        const float sentinel[4] = {0.2f, 0.4f, 0.6f, 0.0f};
        ctx.gpu->context->ClearRenderTargetView(targets.hdrTargetRtv, sentinel);
        // The original keeps absolute luminance: detected values, exposure 1.
        if (!DrawPqEncoded(gpu.context, pipelines, ctx.frameSrv,
                           MakeConstants(200.0f, 1000.0f, 1.0f,
                                         ShaderModeFor(ctx.frameFormat, colorMode), ctx.rotation),
                           HdrTarget(targets))) {
            ADD_FAILURE() << "DrawPqEncoded refused the frame";
            return values;
        }
        const std::vector<std::uint8_t> bytes =
            ReadTexture(ctx.gpu->device, ctx.gpu->context, targets.hdrStagingTexture, 8);
        values.resize(bytes.size() / 2);
        std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    }

    // Draws f in every rotation and compares each output pixel with the texel it shows.
    void ExpectModel(const char* name, const EncoderFrame& f) {
        for (std::uint32_t rotation = 0; rotation <= 4; ++rotation) {
            SCOPED_TRACE(testing::Message() << name << ", rotation " << rotation);
            const std::vector<std::uint16_t> out = Draw(f, rotation);
            const RefSize size = RefRotatedSize(rotation, f.width, f.height);
            ASSERT_EQ(out.size(), std::size_t(size.width) * size.height * 4);
            int worst = 0;
            std::string where;
            for (std::uint32_t y = 0; y < size.height; ++y) {
                for (std::uint32_t x = 0; x < size.width; ++x) {
                    const RefTexel src = RefRotatedSource(rotation, f.width, f.height, x, y);
                    const std::size_t texel = std::size_t(src.y) * f.width + src.x;
                    const std::uint16_t* px = &out[(std::size_t(y) * size.width + x) * 4];
                    for (int ch = 0; ch < 3; ++ch) {
                        const int want = f.expected(texel, ch);
                        const int diff = std::abs(int(px[ch]) - want);
                        if (diff > worst) {
                            worst = diff;
                            where = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                    " channel " + "rgb"[ch] + ": got " + std::to_string(px[ch]) +
                                    ", model " + std::to_string(want);
                        }
                    }
                    EXPECT_EQ(px[3], 65535) << "alpha at " << x << "," << y;
                }
            }
            EXPECT_LE(worst, f.tolerance) << where;
            std::printf("[wine] %s, rotation %u: %ux%u, worst %d of 65535\n", name, rotation,
                        size.width, size.height, worst);
        }
    }

    GpuDevice gpu;
    CaptureContext ctx;
    ToneMapPipelines pipelines;
    ShotTargets targets;
};

TEST(PqEncodeCompile, WinesCompilerTakesBothEntryPointsOfTheEmbeddedText) {
    // Wine's D3DCompile lacks ternaries, calls of own functions and several intrinsics; the
    // encoder must stay within what it has, as the tone-mapper cannot.
    EXPECT_EQ(std::strlen(PqEncodeShaderSource), PqEncodeShaderSourceSize);
    const char* entries[] = {"VSMain", "PSMain"};
    const char* targets[] = {"vs_5_0", "ps_5_0"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(entries[i]);
        ComTemp<ID3DBlob> code;
        std::string messages;
        EXPECT_HRESULT_SUCCEEDED(CompileEncoder(entries[i], targets[i], code, messages))
            << messages;
        ASSERT_TRUE(code);
        EXPECT_GT(code->GetBufferSize(), 0u);
    }
}

TEST_F(PqEncodeTest, ScRgbFrameMatchesTheModel) {
    // Grey at 0, 80, about 203, 1000 and 10,000 nits, the primaries, negative components, light
    // beyond 10,000 nits up to FP16's largest value; alpha 0.5 that the encoder replaces by 1.
    const std::uint16_t rgb[12][3] = {
        {0x0000, 0x0000, 0x0000}, {0x3C00, 0x3C00, 0x3C00}, {0x4113, 0x4113, 0x4113},
        {0x4A40, 0x4A40, 0x4A40}, {0x57D0, 0x57D0, 0x57D0}, {0x4A40, 0x0000, 0x0000},
        {0x0000, 0x4A40, 0x0000}, {0x0000, 0x0000, 0x4A40}, {0xB800, 0x3C00, 0x4000},
        {0x5A40, 0x7BFF, 0x57D0}, {0x3400, 0x4113, 0xB800}, {0x3C00, 0x3400, 0x5A40},
    };
    EncoderFrame f{
        4, 3, DXGI_FORMAT_R16G16B16A16_FLOAT, std::vector<std::uint8_t>(12 * 8), nullptr, 2, 3.0f};
    for (std::size_t t = 0; t < 12; ++t) {
        const std::uint16_t texel[4] = {rgb[t][0], rgb[t][1], rgb[t][2], 0x3800};
        std::memcpy(&f.texels[t * 8], texel, 8);
    }
    f.expected = [&rgb](std::size_t texel, int channel) {
        const float sample[3] = {HalfToFloat(rgb[texel][0]), HalfToFloat(rgb[texel][1]),
                                 HalfToFloat(rgb[texel][2])};
        double code[3] = {};
        RefPqEncodeScRgb(sample, code);
        return RefToUnorm16(code[channel]);
    };
    ExpectModel("scRGB", f);
}

TEST_F(PqEncodeTest, TenBitFrameKeepsEveryCodeExactly) {
    // Every code 0..1023 in each channel, in three orders, with every 2-bit alpha.
    EncoderFrame f{
        32, 32,  DXGI_FORMAT_R10G10B10A2_UNORM, std::vector<std::uint8_t>(1024 * 4), nullptr,
        0,  2.0f};
    for (std::uint32_t i = 0; i < 1024; ++i) {
        const std::uint32_t v = i | ((1023 - i) << 10) | (((i * 37 + 5) & 1023) << 20) | (i << 30);
        std::memcpy(&f.texels[i * 4], &v, 4);
    }
    f.expected = [&f](std::size_t texel, int channel) {
        std::uint32_t v = 0;
        std::memcpy(&v, &f.texels[texel * 4], 4);
        return RefPq10ToUnorm16((v >> (10 * channel)) & 1023);
    };
    ExpectModel("R10G10B10A2", f);
}

} // namespace
