// CreateShotTargets on Wine's real device, and the release order of the tone-mapper's records.
#include <gtest/gtest.h>

#include <vector>

#include "support/ExpectTexture.h"
#include "support/MethodFailure.h"
#include "support/ReleaseRecorder.h"
#include "support/TestDevice.h"
#include "tonemap/ShotTargets.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

// The ASSERT ends only this helper when the view is null: the failure is recorded, the null is
// never dereferenced, and the calling test carries on.
void ExpectViewOf(ID3D11RenderTargetView* view, ID3D11Texture2D* texture) {
    ASSERT_NE(view, nullptr);
    ID3D11Resource* viewed = nullptr;
    view->GetResource(&viewed);
    EXPECT_EQ(viewed, static_cast<ID3D11Resource*>(texture));
    // GetResource hands out a counted reference, so without this Release the texture would outlive
    // its group.
    viewed->Release();
}

// True only for a record that is wholly empty. The size counts too, so null pointers beside a
// stale width or height still fail.
bool NoneOf(const ShotTargets& t) {
    return t.targetTexture == nullptr && t.targetRtv == nullptr && t.stagingTexture == nullptr &&
           t.hdrTargetTexture == nullptr && t.hdrTargetRtv == nullptr &&
           t.hdrStagingTexture == nullptr && t.width == 0 && t.height == 0;
}

} // namespace

// The size is 5 x 8, not square, so that a swap of width and height shows up in the record and in
// the textures.
TEST(ShotTargets, TheEightBitPairAndOnlyWhenAskedTheSixteenBitPair) {
    GpuDevice gpu;
    ASSERT_TRUE(CreateTestDevice(gpu));
    for (const bool withHdr : {false, true}) {
        SCOPED_TRACE(withHdr);
        // A new record for each pass, so no pointer of an earlier pass can stand in for one this
        // pass should have made.
        ShotTargets t;
        ASSERT_TRUE(CreateShotTargets(gpu.device, 5, 8, withHdr, t));
        EXPECT_EQ(t.width, 5u);
        EXPECT_EQ(t.height, 8u);
        ExpectTexture(t.targetTexture, 5, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                      D3D11_BIND_RENDER_TARGET, 0);
        ExpectViewOf(t.targetRtv, t.targetTexture);
        ExpectTexture(t.stagingTexture, 5, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_STAGING, 0,
                      D3D11_CPU_ACCESS_READ);
        if (withHdr) {
            ExpectTexture(t.hdrTargetTexture, 5, 8, DXGI_FORMAT_R16G16B16A16_UNORM,
                          D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
            ExpectViewOf(t.hdrTargetRtv, t.hdrTargetTexture);
            ExpectTexture(t.hdrStagingTexture, 5, 8, DXGI_FORMAT_R16G16B16A16_UNORM,
                          D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        } else {
            EXPECT_EQ(t.hdrTargetTexture, nullptr);
            EXPECT_EQ(t.hdrTargetRtv, nullptr);
            EXPECT_EQ(t.hdrStagingTexture, nullptr);
        }
        ReleaseShotTargets(t);
        // In the pass without HDR three fields are already null at the release, so a partly filled
        // record is covered as well.
        EXPECT_TRUE(NoneOf(t));
    }
    ReleaseGpuDevice(gpu);
}

TEST(ShotTargets, AnyFailureDropsTheWholeGroupAndTheNextCallMakesItAgain) {
    GpuDevice gpu;
    ASSERT_TRUE(CreateTestDevice(gpu));
    using Call = DeviceCreationFailure::Call;
    struct Case {
        const char* what;
        Call call;
        int nth; // of its kind in this call
    };
    // The order of creation: target, its view, staging; then the 16-bit three.
    const Case cases[] = {
        {"target", Call::Texture2D, 1},
        {"target view", Call::RenderTargetView, 1},
        {"staging", Call::Texture2D, 2},
        {"16-bit target", Call::Texture2D, 3},
        {"16-bit view", Call::RenderTargetView, 2},
        {"16-bit staging", Call::Texture2D, 4},
    };
    // Views and textures keep the device alive: its count tells what is left.
    const auto refs = [&gpu] {
        // Release returns the count after its decrement, so the pair leaves the count as it was
        // and yields its present value.
        gpu.device->AddRef();
        return gpu.device->Release();
    };
    // Taken before any target exists. Each case must end with its group released, or this baseline
    // no longer fits the next one.
    const ULONG bare = refs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShotTargets t;
        // A complete group comes first, so that the failing call below has old objects to drop as
        // well as its own partial ones.
        ASSERT_TRUE(CreateShotTargets(gpu.device, 8, 4, true, t));
        int seen = 0;
        {
            DeviceCreationFailure failing(gpu.device, [&](Call call, const D3D11_TEXTURE2D_DESC*) {
                // The && counts only calls of the wanted kind. For "16-bit view"
                // (RenderTargetView, 2) the textures leave seen alone, the first view makes it 1
                // and passes, and the second makes it 2 and is refused.
                return call == c.call && ++seen == c.nth;
            });
            // What was there goes, and nothing half-made stays.
            EXPECT_FALSE(CreateShotTargets(gpu.device, 8, 4, true, t));
            // Shows that the false came from the planned refusal and not from some other error.
            EXPECT_EQ(failing.refused, 1);
        }
        EXPECT_TRUE(NoneOf(t));
        EXPECT_EQ(refs(), bare);
        // The same record is used again, without a reset by the caller. The inner block has ended
        // by now, and the failure object with it.
        ASSERT_TRUE(CreateShotTargets(gpu.device, 8, 4, true, t));
        EXPECT_NE(t.hdrStagingTexture, nullptr);
        ReleaseShotTargets(t);
    }
    ReleaseGpuDevice(gpu);
}

// Each field gets its position as its number, and the releases write these numbers to order. The
// second pattern leaves null gaps: with fields 1, 3 and 5 set, the expected order is 5, 3, 1.
TEST(ToneMapRecords, ReleaseEverySetFieldLastFieldFirst) {
    const std::vector<std::vector<bool>> patterns = {
        std::vector<bool>(6, true),
        {true, false, true, false, true, false},
    };
    for (const auto& set : patterns) {
        FakeLeakGuard guard;
        std::vector<int> order;
        ShotTargets t;
        SetRecorded(t.targetTexture, set[0], 1, order);
        SetRecorded(t.targetRtv, set[1], 2, order);
        SetRecorded(t.stagingTexture, set[2], 3, order);
        SetRecorded(t.hdrTargetTexture, set[3], 4, order);
        SetRecorded(t.hdrTargetRtv, set[4], 5, order);
        SetRecorded(t.hdrStagingTexture, set[5], 6, order);
        ReleaseShotTargets(t);
        EXPECT_EQ(order, LastFieldFirst(set));
        EXPECT_TRUE(NoneOf(t));

        // Both records report to the same list, so the numbers of the first must go before the
        // second is filled.
        order.clear();
        // The pipelines have five fields to check here, so the sixth flag is dropped.
        const std::vector<bool> five(set.begin(), set.begin() + 5);
        ToneMapPipelines p;
        SetRecorded(p.vertexShader, five[0], 1, order);
        SetRecorded(p.pixelShader, five[1], 2, order);
        SetRecorded(p.constantBuffer, five[2], 3, order);
        SetRecorded(p.sampler, five[3], 4, order);
        SetRecorded(p.pqPixelShader, five[4], 5, order);
        ReleaseToneMapPipelines(p);
        EXPECT_EQ(order, LastFieldFirst(five));
        EXPECT_EQ(p.vertexShader, nullptr);
        EXPECT_EQ(p.pqPixelShader, nullptr);
    }
}
