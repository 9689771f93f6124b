// EnsureFrameResources on Wine's real device: reuse, rebuilds and the two reported failures.
#include <gtest/gtest.h>

#include <string>

#include "capture/FrameResources.h"
#include "support/LogCapture.h"
#include "CaptureFixture.h"

namespace {

using FrameResourcesTest = CaptureTest;

D3D11_TEXTURE2D_DESC Desktop(UINT width, UINT height, DXGI_FORMAT format) {
    // The desktop's own description: only size and format may carry over.
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 3;
    desc.ArraySize = 2;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

D3D11_TEXTURE2D_DESC DescOf(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    return desc;
}

void ExpectTexture(ID3D11Texture2D* texture, UINT width, UINT height, DXGI_FORMAT format,
                   D3D11_USAGE usage, UINT bind, UINT cpu) {
    ASSERT_NE(texture, nullptr);
    const D3D11_TEXTURE2D_DESC d = DescOf(texture);
    EXPECT_EQ(d.Width, width);
    EXPECT_EQ(d.Height, height);
    EXPECT_EQ(d.MipLevels, 1u);
    EXPECT_EQ(d.ArraySize, 1u);
    EXPECT_EQ(d.Format, format);
    EXPECT_EQ(d.SampleDesc.Count, 1u);
    EXPECT_EQ(d.Usage, usage);
    EXPECT_EQ(d.BindFlags, bind);
    EXPECT_EQ(d.CPUAccessFlags, cpu);
    EXPECT_EQ(d.MiscFlags, 0u);
}

// A first, working group, built with its line kept out of the test's output.
void BuildFirst(CaptureContext& ctx) {
    LogCapture cap;
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM)));
    ASSERT_NE(cap.Take(), "");
}

bool NoneOfTheGroup(const CaptureContext& ctx) {
    return ctx.frameTexture == nullptr && ctx.frameSrv == nullptr && ctx.targetTexture == nullptr &&
           ctx.targetRtv == nullptr && ctx.stagingTexture == nullptr;
}

} // namespace

TEST_F(FrameResourcesTest, FirstCallBuildsAllFiveAndPrintsTheRebuildLine) {
    ctx.colorMode = ColorMode::Pq;
    ctx.whiteNits = 240.0f;
    ctx.peakNits = 603.6f;
    ctx.hasFrame = true;
    LogCapture cap;
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
    EXPECT_EQ(cap.Take(), "[i] 目标重建 8x4 fmt=10 mode=2 white=240nits peak=604nits\n");
    EXPECT_FALSE(ctx.hasFrame);
    EXPECT_EQ(ctx.width, 8u);
    EXPECT_EQ(ctx.height, 4u);
    EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R16G16B16A16_FLOAT);
    ExpectTexture(ctx.frameTexture, 8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_USAGE_DEFAULT,
                  D3D11_BIND_SHADER_RESOURCE, 0);
    ExpectTexture(ctx.targetTexture, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                  D3D11_BIND_RENDER_TARGET, 0);
    ExpectTexture(ctx.stagingTexture, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_STAGING, 0,
                  D3D11_CPU_ACCESS_READ);
    ASSERT_NE(ctx.frameSrv, nullptr);
    ASSERT_NE(ctx.targetRtv, nullptr);
    ID3D11Resource* viewed = nullptr;
    ctx.frameSrv->GetResource(&viewed);
    EXPECT_EQ(viewed, static_cast<ID3D11Resource*>(ctx.frameTexture));
    viewed->Release();
    ctx.targetRtv->GetResource(&viewed);
    EXPECT_EQ(viewed, static_cast<ID3D11Resource*>(ctx.targetTexture));
    viewed->Release();
}

TEST_F(FrameResourcesTest, SameSizeAndFormatReuseEverything) {
    BuildFirst(ctx);
    ID3D11Texture2D* frame = ctx.frameTexture;
    ID3D11Texture2D* staging = ctx.stagingTexture;
    ctx.hasFrame = true;
    LogCapture cap;
    EXPECT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM)));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_TRUE(ctx.hasFrame);
    EXPECT_EQ(ctx.frameTexture, frame);
    EXPECT_EQ(ctx.stagingTexture, staging);
}

TEST_F(FrameResourcesTest, AnyChangeOfSizeOrFormatRebuildsTheGroup) {
    struct Case {
        UINT width;
        UINT height;
        DXGI_FORMAT format;
        std::string line;
    };
    const Case cases[] = {
        {6, 4, DXGI_FORMAT_B8G8R8A8_UNORM,
         "[i] 目标重建 6x4 fmt=87 mode=0 white=200nits peak=1000nits\n"},
        {6, 5, DXGI_FORMAT_B8G8R8A8_UNORM,
         "[i] 目标重建 6x5 fmt=87 mode=0 white=200nits peak=1000nits\n"},
        {6, 5, DXGI_FORMAT_R16G16B16A16_FLOAT,
         "[i] 目标重建 6x5 fmt=10 mode=0 white=200nits peak=1000nits\n"},
    };
    BuildFirst(ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ctx.hasFrame = true;
        LogCapture cap;
        ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(c.width, c.height, c.format)));
        EXPECT_EQ(cap.Take(), c.line);
        EXPECT_FALSE(ctx.hasFrame);
        ExpectTexture(ctx.frameTexture, c.width, c.height, c.format, D3D11_USAGE_DEFAULT,
                      D3D11_BIND_SHADER_RESOURCE, 0);
        ExpectTexture(ctx.targetTexture, c.width, c.height, DXGI_FORMAT_B8G8R8A8_UNORM,
                      D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
        ExpectTexture(ctx.stagingTexture, c.width, c.height, DXGI_FORMAT_B8G8R8A8_UNORM,
                      D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    }
}

TEST_F(FrameResourcesTest, UnsampleableFormatFailsAtTheViewAndIsNeverReady) {
    BuildFirst(ctx);
    ctx.hasFrame = true;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        LogCapture cap;
        // The same description again must not pass as ready: it rebuilds and fails again.
        EXPECT_FALSE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R32G8X24_TYPELESS)));
        EXPECT_EQ(cap.Take(), "[x] SRV 失败（格式不支持采样）\n");
        EXPECT_FALSE(ctx.hasFrame);
        EXPECT_TRUE(NoneOfTheGroup(ctx));
        EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R32G8X24_TYPELESS);
    }
}

TEST_F(FrameResourcesTest, TextureFailureNamesTheNewSizeAndFormat) {
    BuildFirst(ctx);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        LogCapture cap;
        EXPECT_FALSE(EnsureFrameResources(ctx, Desktop(16385, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
        EXPECT_EQ(cap.Take(), "[x] 建帧纹理失败 (16385x4 fmt=10)\n");
        EXPECT_TRUE(NoneOfTheGroup(ctx));
        EXPECT_EQ(ctx.width, 16385u);
        EXPECT_EQ(ctx.height, 4u);
        EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R16G16B16A16_FLOAT);
    }
    // Back to a size that works: a full group again.
    LogCapture cap;
    EXPECT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
    cap.Take();
    EXPECT_NE(ctx.stagingTexture, nullptr);
}

TEST_F(FrameResourcesTest, HdrOriginalObjectsComeOnlyWhenAskedForAndUpright) {
    BuildFirst(ctx);
    EXPECT_EQ(ctx.hdrTargetTexture, nullptr);
    EXPECT_EQ(ctx.hdrTargetRtv, nullptr);
    EXPECT_EQ(ctx.hdrStagingTexture, nullptr);

    // A portrait desktop with --hdr: the 16-bit target and staging texture at the upright size.
    ctx.keepHdrOriginal = true;
    ctx.rotation = DXGI_MODE_ROTATION_ROTATE90;
    LogCapture cap;
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
    EXPECT_EQ(cap.Take(), "[i] 目标重建 4x8 fmt=10 mode=0 white=200nits peak=1000nits\n");
    ExpectTexture(ctx.hdrTargetTexture, 4, 8, DXGI_FORMAT_R16G16B16A16_UNORM, D3D11_USAGE_DEFAULT,
                  D3D11_BIND_RENDER_TARGET, 0);
    EXPECT_NE(ctx.hdrTargetRtv, nullptr);
    ExpectTexture(ctx.hdrStagingTexture, 4, 8, DXGI_FORMAT_R16G16B16A16_UNORM,
                  D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    ExpectTexture(ctx.stagingTexture, 4, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_STAGING, 0,
                  D3D11_CPU_ACCESS_READ);
}
