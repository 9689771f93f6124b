// Wine tests of the tone-mapping pipeline creation and the render pass, with the embedded shader
// and, where a test needs to see what the pass handed over, the constants-reporting one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"
#include "support/WineDetect.h"
#include "tonemap/CompilerSpy.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/ToneMapRender.h"
#include "tonemap/ToneMapShaderSource.h"

namespace {

class ToneMapTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CreateTestDevice(ctx, gpu)); }
    void TearDown() override {
        ReleaseShotTargets(targets);
        ReleaseToneMapPipelines(pipelines);
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
    }

    // The frame group and the targets drawn from it, for a frame of this size and format.
    bool MakeFrame(std::uint32_t w, std::uint32_t h, DXGI_FORMAT format, const void* data,
                   std::uint32_t rowPitch) {
        return CreateTestFrameObjects(ctx, w, h, format, data, rowPitch) &&
               CreateShotTargets(gpu.device, w, h, false, targets);
    }

    bool Draw(const ToneMapConstants& constants) {
        return DrawToneMapped(gpu.context, pipelines, ctx.frameSrv, constants, SdrTarget(targets));
    }

    // Maps the staging texture and returns its rows tightly packed as BGRA bytes.
    std::vector<std::uint8_t> ReadStaging() {
        std::vector<std::uint8_t> out;
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (FAILED(ctx.gpu->context->Map(targets.stagingTexture, 0, D3D11_MAP_READ, 0, &mapped))) {
            ADD_FAILURE() << "stagingTexture does not map";
            return out;
        }
        const std::size_t rowBytes = std::size_t(ctx.width) * 4;
        out.resize(rowBytes * ctx.height);
        for (std::uint32_t y = 0; y < ctx.height; ++y) {
            std::memcpy(out.data() + rowBytes * y,
                        static_cast<const std::uint8_t*>(mapped.pData) +
                            std::size_t(mapped.RowPitch) * y,
                        rowBytes);
        }
        ctx.gpu->context->Unmap(targets.stagingTexture, 0);
        return out;
    }

    // Fills the target with a colour the shaders never write (alpha 0), so unwritten pixels show.
    void PoisonTarget() {
        const float sentinel[4] = {0.2f, 0.4f, 0.6f, 0.0f};
        ctx.gpu->context->ClearRenderTargetView(targets.targetRtv, sentinel);
    }

    void ExpectNoPipeline() {
        EXPECT_EQ(pipelines.vertexShader, nullptr);
        EXPECT_EQ(pipelines.pixelShader, nullptr);
        EXPECT_EQ(pipelines.constantBuffer, nullptr);
        EXPECT_EQ(pipelines.sampler, nullptr);
        EXPECT_EQ(pipelines.pqPixelShader, nullptr);
    }

    GpuDevice gpu;
    CaptureContext ctx;
    ToneMapPipelines pipelines;
    ShotTargets targets;
};

// A syntax error stops the vertex stage; a missing PSMain lets the vertex stage through and stops
// the pixel stage.
std::string BrokenSyntax() {
    return std::string(ToneMapShaderSource, ToneMapShaderSourceSize) + "\nfloat4 oops(\n";
}
std::string MissingPixelEntry() {
    std::string s(ToneMapShaderSource, ToneMapShaderSourceSize);
    const std::size_t at = s.find("PSMain(");
    return s.replace(at, 6, "PSMissing");
}

TEST_F(ToneMapTest, CompileErrorPrintsTheCompilerTextAndLeaksNoBlob) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's compiler texts, which cite the source "
                        "name also for a missing entry point";
    }
    struct Case {
        const char* name;
        std::string source;
        bool dropMessages;
        const char* prefix;
        std::size_t compiles; // D3DCompile calls before giving up
    };
    const Case cases[] = {
        {"vertex stage", BrokenSyntax(), false, "[x] VS 编译失败: ", 1},
        {"pixel stage", MissingPixelEntry(), false, "[x] PS 编译失败: ", 2},
        {"vertex stage, no message buffer", BrokenSyntax(), true, "[x] VS 编译失败: ", 1},
        {"pixel stage, no message buffer", MissingPixelEntry(), true, "[x] PS 编译失败: ", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompilerSpy spy;
        spy.dropMessages = c.dropMessages;
        LogCapture cap;
        const ShaderText text = {c.source.data(), c.source.size()};
        EXPECT_FALSE(CreateToneMapPipelines(gpu.device, true, pipelines, text, text));
        const std::string out = cap.Take();

        ASSERT_EQ(spy.calls.size(), c.compiles);
        const CompileCall& failed = spy.calls.back();
        if (c.dropMessages) {
            EXPECT_EQ(out, std::string(c.prefix) + "?\n");
        } else {
            // The compiler's own text, which cites the source name.
            ASSERT_FALSE(failed.messages.empty());
            EXPECT_NE(failed.messages.find("zuno.hlsl"), std::string::npos) << failed.messages;
            EXPECT_EQ(out, std::string(c.prefix) + failed.messages + "\n");
        }
        EXPECT_EQ(CompilerSpy::LiveBlobs(), 0);
        ExpectNoPipeline();
    }
}

TEST_F(ToneMapTest, CompilesBothStagesOfTheEmbeddedTextAndCreatesThePipeline) {
    CompilerSpy spy;
    LogCapture cap;
    ASSERT_TRUE(CreateToneMapPipelines(gpu.device, false, pipelines));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(CompilerSpy::LiveBlobs(), 0);
    // Without the HDR original, no encoder is compiled.
    EXPECT_EQ(pipelines.pqPixelShader, nullptr);

    ASSERT_EQ(spy.calls.size(), 2u);
    const char* entries[] = {"VSMain", "PSMain"};
    const char* stages[] = {"vs_5_0", "ps_5_0"};
    for (std::size_t i = 0; i < 2; ++i) {
        const CompileCall& call = spy.calls[i];
        EXPECT_EQ(call.data, static_cast<const void*>(ToneMapShaderSource));
        EXPECT_EQ(call.size, ToneMapShaderSourceSize);
        EXPECT_EQ(call.sourceName, "zuno.hlsl");
        EXPECT_FALSE(call.hasDefines);
        EXPECT_FALSE(call.hasInclude);
        EXPECT_EQ(call.entry, entries[i]);
        EXPECT_EQ(call.target, stages[i]);
        EXPECT_EQ(call.flags1, UINT(D3DCOMPILE_OPTIMIZATION_LEVEL3));
        EXPECT_EQ(call.flags2, 0u);
    }
    // The embedded size counts the text without its terminating zero.
    EXPECT_EQ(std::strlen(ToneMapShaderSource), ToneMapShaderSourceSize);

    ASSERT_NE(pipelines.vertexShader, nullptr);
    ASSERT_NE(pipelines.pixelShader, nullptr);
    ASSERT_NE(pipelines.constantBuffer, nullptr);
    ASSERT_NE(pipelines.sampler, nullptr);
    D3D11_BUFFER_DESC cb = {};
    pipelines.constantBuffer->GetDesc(&cb);
    EXPECT_EQ(cb.ByteWidth, 32u);
    EXPECT_EQ(cb.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(cb.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(cb.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
    D3D11_SAMPLER_DESC smp = {};
    pipelines.sampler->GetDesc(&smp);
    EXPECT_EQ(smp.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(smp.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(smp.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(smp.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(smp.MaxLOD, 0.0f);
}

TEST_F(ToneMapTest, WithTheHdrOriginalOnlyItsPixelStageIsCompiledMore) {
    CompilerSpy spy;
    ASSERT_TRUE(CreateToneMapPipelines(gpu.device, true, pipelines));
    EXPECT_NE(pipelines.pqPixelShader, nullptr);
    // The encoder draws with the tone-mapper's vertex stage: one compile more, of PSMain from its
    // own text.
    ASSERT_EQ(spy.calls.size(), 3u);
    EXPECT_EQ(spy.calls[2].entry, "PSMain");
    EXPECT_EQ(spy.calls[2].target, "ps_5_0");
    EXPECT_NE(spy.calls[2].data, static_cast<const void*>(ToneMapShaderSource));
}

TEST_F(ToneMapTest, RenderFillsEveryPixelIntoStagingAndUnbindsTheFrame) {
    ASSERT_TRUE(CreateToneMapPipelines(gpu.device, false, pipelines));
    // Odd sizes, and a second frame of another shape: the viewport must follow the frame.
    const std::uint32_t sizes[][2] = {{37, 23}, {64, 5}};
    for (const auto& size : sizes) {
        const std::uint32_t w = size[0];
        const std::uint32_t h = size[1];
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::vector<std::uint8_t> frame(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
        }
        ASSERT_TRUE(MakeFrame(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, frame.data(), w * 4));
        PoisonTarget();

        EXPECT_TRUE(Draw(MakeConstants(200.0f, 1000.0f, 1.0f,
                                       ShaderModeFor(ctx.frameFormat, ColorMode::Sdr),
                                       DXGI_MODE_ROTATION_IDENTITY)));

        ID3D11ShaderResourceView* bound = nullptr;
        ctx.gpu->context->PSGetShaderResources(0, 1, &bound);
        EXPECT_EQ(bound, nullptr);
        SafeRelease(bound);

        const std::vector<std::uint8_t> out = ReadStaging();
        ASSERT_EQ(out.size(), frame.size());
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < out.size(); p += 4) {
            const bool same = out[p] == frame[p] && out[p + 1] == frame[p + 1] &&
                              out[p + 2] == frame[p + 2] && out[p + 3] == 255;
            if (!same && wrong++ == 0) {
                ADD_FAILURE() << "first wrong pixel at " << (p / 4) % w << "," << (p / 4) / w;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(ToneMapTest, ConstantsReachTheShaderWithModeChosenByFrameFormat) {
    ASSERT_TRUE(CreateConstantsPipelines(gpu.device, pipelines));

    struct Case {
        DXGI_FORMAT format;
        ColorMode colorMode;
        std::uint8_t mode;
    };
    const Case cases[] = {
        // FP16 duplication frames are linear scRGB, also on a PQ output.
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::Pq, 3},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb, 3},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::Sdr, 3},
        // 8-bit frames are already SDR, whatever the output runs.
        {DXGI_FORMAT_B8G8R8A8_UNORM, ColorMode::Pq, 0},
        {DXGI_FORMAT_B8G8R8A8_UNORM, ColorMode::ScRgb, 0},
        {DXGI_FORMAT_B8G8R8A8_UNORM, ColorMode::Sdr, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM, ColorMode::Pq, 0},
        // 10-bit frames carry PQ only on a PQ output.
        {DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Pq, 2},
        {DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Sdr, 0},
        {DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::ScRgb, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << int(c.format) << ", colorMode " << int(c.colorMode));
        ASSERT_TRUE(MakeFrame(4, 2, c.format, nullptr, 0));
        EXPECT_EQ(IsHdrFrame(c.format, c.colorMode), c.mode != 0);
        // Distinct byte values for the four floats, so a swap or a wrong conversion shows.
        EXPECT_TRUE(Draw(MakeConstants(51.0f, 204.0f, 0.6f, ShaderModeFor(c.format, c.colorMode),
                                       DXGI_MODE_ROTATION_IDENTITY)));
        const std::vector<std::uint8_t> out = ReadStaging();
        ASSERT_EQ(out.size(), 4u * 2 * 4);
        for (std::size_t p = 0; p < out.size(); p += 4) {
            // BGRA bytes: exposure, peak, white, mode.
            EXPECT_EQ(out[p + 0], 153);
            EXPECT_EQ(out[p + 1], 204);
            EXPECT_EQ(out[p + 2], 51);
            EXPECT_EQ(out[p + 3], c.mode);
        }
    }
}

TEST_F(ToneMapTest, FailedConstantMapDrawsNothingWithThePreviousConstants) {
    ASSERT_TRUE(CreateConstantsPipelines(gpu.device, pipelines));
    // A default-usage buffer cannot be mapped; it holds the constants of an earlier pass.
    const ToneMapConstants held = {10.0f, 20.0f, 0.4f, 7.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = sizeof(held);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA init = {};
    init.pSysMem = &held;
    SafeRelease(pipelines.constantBuffer);
    ASSERT_HRESULT_SUCCEEDED(gpu.device->CreateBuffer(&desc, &init, &pipelines.constantBuffer));
    ASSERT_TRUE(MakeFrame(3, 3, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, 0));

    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "tone-mapped");
        LogCapture log;
        EXPECT_FALSE(Draw(MakeConstants(200.0f, 1000.0f, 1.0f, raw ? kRawShaderMode : 0.0f,
                                        DXGI_MODE_ROTATION_ROTATE180)));
        const std::string out = log.Take();
        EXPECT_EQ(out.rfind("[x] Map 常量缓冲失败 hr=0x", 0), 0u) << out;
        EXPECT_EQ(Lines(out).size(), 1u) << out;
        // The staging texture was never drawn into: it keeps its initial zeros.
        const std::vector<std::uint8_t> staged = ReadStaging();
        ASSERT_EQ(staged.size(), 3u * 3 * 4);
        EXPECT_EQ(staged, std::vector<std::uint8_t>(staged.size(), 0));
    }
}

} // namespace
