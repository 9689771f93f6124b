// EnsureFrameResources on Wine's real device: reuse, rebuilds and the two reported failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "capture/FrameResources.h"
#include "support/ExpectTexture.h"
#include "support/LogCapture.h"
#include "CaptureFixture.h"

namespace {

using FrameResourcesTest = CaptureTest;

D3D11_TEXTURE2D_DESC Desktop(UINT width, UINT height, DXGI_FORMAT format) {
    // The desktop's own description: only size and format may carry over.
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    // Mip count, array size, usage, bind and access flags are all set here, while the
    // ExpectTexture calls below ask for default usage and shader-resource binding. A build that
    // copied this description whole would not match them.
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

// A first, working group.
void BuildFirst(CaptureContext& ctx) {
    LogCapture cap;
    // ASSERT returns only from this helper, so a test goes on after a failure here, with the
    // failure recorded.
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM)));
    ASSERT_EQ(cap.Take(), "");
}

// Both pointers must be null: a texture left behind after its view failed gives false.
bool NoneOfTheGroup(const CaptureContext& ctx) {
    return ctx.frameTexture == nullptr && ctx.frameSrv == nullptr;
}

} // namespace

TEST_F(FrameResourcesTest, FirstCallBuildsTheFrameAndItsViewAndCountsARebuild) {
    // Set by hand, with no frame copied, so the false expected below must come from the build
    // itself.
    ctx.hasFrame = true;
    const std::uint32_t generation = ctx.frameGeneration;
    LogCapture cap;
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
    // The line comes from the shot, once its targets are made too.
    EXPECT_EQ(cap.Take(), "");
    EXPECT_NE(ctx.frameGeneration, generation);
    EXPECT_FALSE(ctx.hasFrame);
    EXPECT_EQ(ctx.width, 8u);
    EXPECT_EQ(ctx.height, 4u);
    EXPECT_EQ(ctx.imageWidth, 8u);
    EXPECT_EQ(ctx.imageHeight, 4u);
    EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R16G16B16A16_FLOAT);
    ExpectTexture(ctx.frameTexture, 8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_USAGE_DEFAULT,
                  D3D11_BIND_SHADER_RESOURCE, 0);
    ASSERT_NE(ctx.frameSrv, nullptr);
    ID3D11Resource* viewed = nullptr;
    // GetResource adds a reference to what it returns, hence the Release after the comparison.
    ctx.frameSrv->GetResource(&viewed);
    EXPECT_EQ(viewed, static_cast<ID3D11Resource*>(ctx.frameTexture));
    viewed->Release();
}

TEST_F(FrameResourcesTest, SameSizeAndFormatReuseEverything) {
    BuildFirst(ctx);
    // Borrowed pointers, held without a reference and only compared. The generation check below
    // would still tell a rebuild whose new objects landed at the same addresses.
    ID3D11Texture2D* frame = ctx.frameTexture;
    ID3D11ShaderResourceView* view = ctx.frameSrv;
    const std::uint32_t generation = ctx.frameGeneration;
    // Set after BuildFirst, since a build clears the flag; only a call that reuses the group
    // leaves it true.
    ctx.hasFrame = true;
    EXPECT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM)));
    EXPECT_TRUE(ctx.hasFrame);
    EXPECT_EQ(ctx.frameTexture, frame);
    EXPECT_EQ(ctx.frameSrv, view);
    EXPECT_EQ(ctx.frameGeneration, generation);
}

TEST_F(FrameResourcesTest, AnyChangeOfSizeFormatOrQuarterTurnRebuildsTheGroup) {
    struct Case {
        UINT width;
        UINT height;
        DXGI_FORMAT format;
        DXGI_MODE_ROTATION rotation;
        UINT imageWidth;
        UINT imageHeight;
    };
    const DXGI_MODE_ROTATION upright = DXGI_MODE_ROTATION_IDENTITY;
    // Each row differs from the one before in a single thing, starting from BuildFirst's 8x4:
    // width 8 to 6, height 4 to 5, the format, then the rotation. Reordering rows would let one
    // step change several things at once.
    const Case cases[] = {
        {6, 4, DXGI_FORMAT_B8G8R8A8_UNORM, upright, 6, 4},
        {6, 5, DXGI_FORMAT_B8G8R8A8_UNORM, upright, 6, 5},
        {6, 5, DXGI_FORMAT_R16G16B16A16_FLOAT, upright, 6, 5},
        // The same frame turned by a quarter: the stored image changes shape.
        {6, 5, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_MODE_ROTATION_ROTATE90, 5, 6},
    };
    BuildFirst(ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " " << c.format << " " << c.rotation);
        ctx.hasFrame = true;
        // The turn is read from the context, not from the description, so it has to be in place
        // before the call.
        ctx.rotation = c.rotation;
        const std::uint32_t generation = ctx.frameGeneration;
        ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(c.width, c.height, c.format)));
        EXPECT_FALSE(ctx.hasFrame);
        EXPECT_NE(ctx.frameGeneration, generation);
        EXPECT_EQ(ctx.imageWidth, c.imageWidth);
        EXPECT_EQ(ctx.imageHeight, c.imageHeight);
        // The texture keeps the desktop's own shape even when turned: in the last row it stays 6x5
        // while the image size becomes 5x6.
        ExpectTexture(ctx.frameTexture, c.width, c.height, c.format, D3D11_USAGE_DEFAULT,
                      D3D11_BIND_SHADER_RESOURCE, 0);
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
        // The failed format stays recorded although the group is gone, so on the second pass size
        // and format already match. Readiness therefore cannot rest on the description alone.
        EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R32G8X24_TYPELESS);
    }
}

TEST_F(FrameResourcesTest, TextureFailureNamesTheNewSizeAndFormat) {
    BuildFirst(ctx);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        LogCapture cap;
        // Direct3D 11 limits a 2D texture to 16384 texels a side, so a width of 16385 fails at the
        // texture, before any view is tried. The fmt=10 in the message is the numeric value of
        // DXGI_FORMAT_R16G16B16A16_FLOAT.
        EXPECT_FALSE(EnsureFrameResources(ctx, Desktop(16385, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
        EXPECT_EQ(cap.Take(), "[x] 建帧纹理失败 (16385x4 fmt=10)\n");
        EXPECT_TRUE(NoneOfTheGroup(ctx));
        EXPECT_EQ(ctx.width, 16385u);
        EXPECT_EQ(ctx.height, 4u);
        EXPECT_EQ(ctx.frameFormat, DXGI_FORMAT_R16G16B16A16_FLOAT);
    }
    // Back to a size that works: a full group again.
    EXPECT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_R16G16B16A16_FLOAT)));
    EXPECT_NE(ctx.frameSrv, nullptr);
}

TEST_F(FrameResourcesTest, ReleasingTheGroupForgetsItsDescription) {
    BuildFirst(ctx);
    ctx.hasFrame = true;
    const std::uint32_t generation = ctx.frameGeneration;
    ReleaseFrameResources(ctx);
    EXPECT_TRUE(NoneOfTheGroup(ctx));
    EXPECT_FALSE(ctx.hasFrame);
    EXPECT_EQ(ctx.width, 0u);
    EXPECT_EQ(ctx.imageWidth, 0u);
    // What was sized from the old group must be made again, even for a frame of the same size.
    EXPECT_NE(ctx.frameGeneration, generation);
    // The same 8x4 description as the released group: with the width reset to 0 it no longer
    // matches, so the texture is built anew.
    ASSERT_TRUE(EnsureFrameResources(ctx, Desktop(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM)));
    EXPECT_NE(ctx.frameTexture, nullptr);
}
