// AcquireFrame with scripted fake duplications, Wine's real device and real desktop textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/FrameAcquisition.h"
#include "support/LogCapture.h"
#include "support/MethodFailure.h"
#include "CaptureFixture.h"
#include "HeapCounter.h"

namespace {

// Re-creations look at the display again, so the output comes from a fake display system.
class AcquireFrameTest : public CaptureTest {
  protected:
    void SetUp() override {
        CaptureTest::SetUp();
        AttachDisplaySystem();
    }
};

const std::vector<UINT> kAllTimeouts = {120, 300, 300, 300, 300, 300, 300, 300};
const std::vector<unsigned> kAllPauses(8, 60);
const std::string kAccessLost = "[!] ACCESS_LOST，重建 duplication\n";
const std::string kEmptyFrame = "[!] 空帧（accumulated=0），等真正的桌面图像…\n";
const std::string kNoImage = "[x] 没有取到画面，本次截图未保存\n";
const std::string kDeviceReset = "[!] 显卡设备已重置（hr=0x887A0005），重建设备\n";

} // namespace

TEST_F(AcquireFrameTest, StaticDesktopAfterACopyKeepsTheHeldImage) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 1);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(image.texture);
    ctx.duplication = dup;
    LogCapture cap;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(FrameBytes(), image.bytes);

    dup->ClearRecords();
    // Nothing new on the desktop: one short wait, then the held image stands.
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(dup->timeouts, std::vector<UINT>{120});
    EXPECT_EQ(dup->framesAcquired, 0);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, NoFrameAtAllGivesUpAfterEightAttempts) {
    FakeDuplication* dup = NewDuplication(); // empty script: every call times out
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), kNoImage);
    EXPECT_EQ(dup->timeouts, kAllTimeouts);
    EXPECT_EQ(pauses, kAllPauses);
}

TEST_F(AcquireFrameTest, EachEmptyFramePrintsOnceThenTheRealFrameIsCopied) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 2);
    FakeDuplication* dup = NewDuplication();
    dup->PushEmptyFrame(image.texture);
    dup->PushEmptyFrame(image.texture);
    dup->PushFrame(image.texture);
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), kEmptyFrame + kEmptyFrame);
    EXPECT_EQ(pauses, (std::vector<unsigned>{60, 60}));
    EXPECT_EQ(dup->timeouts, (std::vector<UINT>{120, 300, 300}));
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, OnlyBothCountersZeroMakeAFrameEmpty) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 3);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(image.texture, 0, 12345); // presented, though no frame was accumulated
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, AnySuccessCodeHoldsAFrameThatIsCopiedThenGivenBack) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 4);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrameWithResult(S_FALSE, image.texture);
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(dup->releaseFrames, 1);
    EXPECT_TRUE(ctx.hasFrame);
    // The fake poisons the desktop image at ReleaseFrame: these bytes were copied before it.
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, ANewSizeOrFormatRebuildsAndCopiesInTheSameAttempt) {
    TestImage first(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 4);
    TestImage bigger(ctx.gpu->device, 12, 6, DXGI_FORMAT_B8G8R8A8_UNORM, 5);
    TestImage hdr(ctx.gpu->device, 12, 6, DXGI_FORMAT_R16G16B16A16_FLOAT, 6);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(first.texture);
    dup->PushFrame(bigger.texture);
    dup->PushFrame(hdr.texture);
    ctx.duplication = dup;
    struct Step {
        TestImage* image;
        UINT width;
        DXGI_FORMAT format;
    };
    const Step steps[] = {{&first, 8, DXGI_FORMAT_B8G8R8A8_UNORM},
                          {&bigger, 12, DXGI_FORMAT_B8G8R8A8_UNORM},
                          {&hdr, 12, DXGI_FORMAT_R16G16B16A16_FLOAT}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << " " << step.format);
        dup->ClearRecords();
        const std::uint32_t generation = ctx.frameGeneration;
        LogCapture cap;
        ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), "");
        // A rebuilt group: what is drawn from it is made again too.
        EXPECT_NE(ctx.frameGeneration, generation);
        EXPECT_EQ(ctx.width, step.width);
        EXPECT_EQ(ctx.frameFormat, step.format);
        EXPECT_EQ(dup->timeouts, std::vector<UINT>{120});
        EXPECT_TRUE(ctx.hasFrame);
        EXPECT_EQ(FrameBytes(), step.image->bytes);
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(AcquireFrameTest, AFailedRebuildDoesNotOfferTheImageHeldBefore) {
    TestImage first(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 7);
    TestImage unsampleable(ctx.gpu->device, 8, 4, DXGI_FORMAT_R32G8X24_TYPELESS, 8);
    ASSERT_NE(unsampleable.texture, nullptr);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(first.texture);
    dup->PushFrame(unsampleable.texture);
    ctx.duplication = dup;
    LogCapture cap;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "[x] SRV 失败（格式不支持采样）\n" + kNoImage);
    EXPECT_EQ(pauses, kAllPauses);
    EXPECT_FALSE(ctx.hasFrame);
}

TEST_F(AcquireFrameTest, ADesktopResourceWithoutTextureIsPassedOver) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 9);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(nullptr);
    dup->PushFrame(image.texture);
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(pauses, std::vector<unsigned>{60});
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, AnyOtherErrorEndsTheCallAndReleasesTheDuplication) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 10);
    FakeDuplication* dup = NewDuplication();
    dup->PushResult(DXGI_ERROR_WAIT_TIMEOUT);
    dup->PushResult(DXGI_ERROR_INVALID_CALL);
    dup->PushFrame(image.texture);
    ctx.duplication = dup;
    LogCapture cap;
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "[x] AcquireNextFrame hr=0x887A0001\n");
    EXPECT_EQ(dup->timeouts, (std::vector<UINT>{120, 300}));
    EXPECT_EQ(pauses, std::vector<unsigned>{60});
    EXPECT_EQ(ctx.duplication, nullptr);
    EXPECT_FALSE(dup->Alive());
    EXPECT_TRUE(output->calls.empty()); // nothing opened again within the call
}

TEST_F(AcquireFrameTest, EachPressAfterAnUnexpectedErrorOpensANewDuplication) {
    // A duplication that keeps failing the same way: asking it again would fail every press.
    FakeDuplication* broken = NewDuplication();
    broken->exhaustedResult = E_FAIL;
    ctx.duplication = broken;
    broken->AddRef(); // the output hands the same object out at every opening
    output->RepeatDuplication(broken);
    const std::string failed = "[x] AcquireNextFrame hr=0x80004005\n";
    LogCapture first;
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(first.Take(), failed);
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        LogCapture cap;
        EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), failed);
        EXPECT_EQ(output->calls.size(), static_cast<std::size_t>(press));
        EXPECT_EQ(ctx.duplication, nullptr);
    }
    EXPECT_EQ(broken->timeouts.size(), 4u);
    EXPECT_EQ(broken->RefCount(), 1u); // the output's alone
    output->RepeatDuplication(nullptr);
}

TEST_F(AcquireFrameTest, AccessLossStartsAFreshAcquisitionOnANewDuplication) {
    TestImage before(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 11);
    TestImage after(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 12);
    FakeDuplication* lost = NewDuplication();
    lost->PushFrame(before.texture);
    lost->PushResult(DXGI_ERROR_ACCESS_LOST);
    ctx.duplication = lost;
    LogCapture cap;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));

    // The new duplication shows a frame only on its second attempt: a fresh acquisition with
    // its own first timeout, not the image held from before the loss.
    FakeDuplication* fresh = NewDuplication();
    fresh->PushResult(DXGI_ERROR_WAIT_TIMEOUT);
    fresh->PushFrame(after.texture);
    output->QueueDuplication(fresh);
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), kAccessLost);
    EXPECT_FALSE(lost->Alive());
    EXPECT_EQ(ctx.duplication, fresh);
    EXPECT_EQ(fresh->timeouts, (std::vector<UINT>{120, 300}));
    EXPECT_EQ(pauses, std::vector<unsigned>{60});
    EXPECT_EQ(FrameBytes(), after.bytes);
}

TEST_F(AcquireFrameTest, AccessLossThenANewDuplicationWithoutFramesFails) {
    TestImage before(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 13);
    FakeDuplication* lost = NewDuplication();
    lost->PushFrame(before.texture);
    lost->PushResult(DXGI_ERROR_ACCESS_LOST);
    ctx.duplication = lost;
    LogCapture cap;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));
    FakeDuplication* fresh = NewDuplication();
    output->QueueDuplication(fresh);
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), kAccessLost + kNoImage);
    EXPECT_EQ(fresh->timeouts, kAllTimeouts);
    EXPECT_FALSE(ctx.hasFrame);
}

TEST_F(AcquireFrameTest, FailedRecreationLeavesNoDuplicationAndTheNextCallOpensOne) {
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 14);
    FakeDuplication* lost = NewDuplication();
    lost->PushResult(DXGI_ERROR_ACCESS_LOST);
    ctx.duplication = lost;
    output->QueueDuplicateOutputResult(E_ACCESSDENIED); // the re-creation after the loss
    output->QueueDuplicateOutputResult(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE); // the next call
    const std::string taken =
        "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次\n";
    const std::string unavailable =
        "[x] 同时复制屏幕的程序已达上限（录屏 / 直播 / 截图软件），关掉一个再试\n";

    LogCapture cap;
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), kAccessLost + taken);
    EXPECT_EQ(ctx.duplication, nullptr);
    EXPECT_FALSE(lost->Alive());

    // Still unavailable: that message, and nothing is asked of a missing duplication.
    LogCapture cap2;
    EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap2.Take(), unavailable);
    EXPECT_EQ(ctx.duplication, nullptr);

    // The cause is gone: the call opens a duplication and takes its frame.
    FakeDuplication* fresh = NewDuplication();
    fresh->PushFrame(image.texture);
    output->QueueDuplication(fresh);
    LogCapture cap3;
    EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap3.Take(), "");
    EXPECT_EQ(ctx.duplication, fresh);
    EXPECT_EQ(output->calls.size(), 3u);
    EXPECT_EQ(FrameBytes(), image.bytes);
}

TEST_F(AcquireFrameTest, EndlessAccessLossStopsAtTheBoundWithFlatStackAndMemory) {
    FakeDuplication* dup = NewDuplication();
    dup->exhaustedResult = DXGI_ERROR_ACCESS_LOST;
    ctx.duplication = dup;
    dup->AddRef(); // the output hands the same one out again at every re-creation
    output->RepeatDuplication(dup);

    std::string expected;
    for (int i = 0; i < kMaxDuplicationRecreations; ++i) {
        expected += kAccessLost;
    }
    expected += "[x] duplication 反复丢失（已重建 4 次），放弃本次截图\n";
    {
        LogCapture cap;
        EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), expected);
    }
    EXPECT_EQ(output->calls.size(), static_cast<std::size_t>(kMaxDuplicationRecreations));
    EXPECT_EQ(dup->timeouts.size(), static_cast<std::size_t>(kMaxDuplicationRecreations + 1));
    EXPECT_EQ(ctx.duplication, nullptr);
    EXPECT_EQ(dup->RefCount(), 1u); // only the output's: every lost one was released
    EXPECT_TRUE(pauses.empty());

    // A later call opens the duplication first, and that opening is one of its four
    // re-creations: three losses are followed by a new one, the fourth ends the call.
    std::string later;
    for (int i = 1; i < kMaxDuplicationRecreations; ++i) {
        later += kAccessLost;
    }
    later += "[x] duplication 反复丢失（已重建 4 次），放弃本次截图\n";
    output->calls.clear();
    {
        LogCapture cap;
        EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), later);
    }
    EXPECT_EQ(output->calls.size(), static_cast<std::size_t>(kMaxDuplicationRecreations));

    // Run until 10,000 losses have been met in all.
    const int lossesPerCall = kMaxDuplicationRecreations;
    const int live = LiveFakeCount();
    long long heap = 0;
    std::uintptr_t stackSpread = 0;
    LogCapture cap;
    for (int losses = 2 * lossesPerCall + 1, call = 0; losses < 10000;
         losses += lossesPerCall, ++call) {
        dup->ClearRecords();
        output->calls.clear();
        ASSERT_FALSE(AcquireFrame(ctx, RecordPauses()));
        ASSERT_EQ(dup->timeouts.size(), static_cast<std::size_t>(lossesPerCall));
        ASSERT_EQ(output->calls.size(), static_cast<std::size_t>(kMaxDuplicationRecreations));
        stackSpread = std::max(stackSpread, dup->stackHigh - dup->stackLow);
        if (call == 10) {
            heap = LiveHeapAllocations(); // after the records' buffers have grown
        }
    }
    const long long heapAfter = LiveHeapAllocations();
    cap.Take();
    EXPECT_EQ(heapAfter, heap);
    EXPECT_EQ(LiveFakeCount(), live);
    EXPECT_EQ(dup->RefCount(), 1u);
    // Re-creations loop inside one frame; nesting acquisitions would deepen the stack.
    EXPECT_LT(stackSpread, 64u);
    output->RepeatDuplication(nullptr);
}

TEST_F(AcquireFrameTest, AFactoryIsNotTrustedAfterAFailedOpeningOrLookup) {
    // DXGI may answer IsCurrent TRUE across a change of the display.
    display.factoriesStayCurrent = true;
    SafeRelease(ctx.output);
    SafeRelease(ctx.factory);
    ASSERT_TRUE(display.Attach(ctx));
    FakeDuplication* lost = NewDuplication();
    lost->PushResult(DXGI_ERROR_ACCESS_LOST);
    ctx.duplication = lost;
    output->QueueDuplicateOutputResult(E_ACCESSDENIED);
    {
        LogCapture cap;
        EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
        cap.Take();
    }
    EXPECT_EQ(ctx.factory, nullptr);
    const int factories = display.factoriesMade;

    // Unplugged: the factory made now lacks the monitor, and still says current once it is back.
    display.Unplug(0);
    {
        LogCapture cap;
        EXPECT_FALSE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), "[x] 找不到显示器 \\\\.\\DISPLAY1 对应的 DXGI output\n");
    }
    EXPECT_EQ(ctx.factory, nullptr);
    display.PlugIn(0);
    TestImage image(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 15);
    FakeDuplication* fresh = NewDuplication();
    fresh->PushFrame(image.texture);
    output->QueueDuplication(fresh);
    LogCapture cap;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(display.factoriesMade, factories + 2);
    EXPECT_EQ(FrameBytes(), image.bytes);
}

namespace {

// The duplication opened on the next new device, and a frame for it made there.
FakeDuplication* gNextDuplication = nullptr;

bool FrameOnNewDevice(GpuDevice& gpu) {
    if (gNextDuplication != nullptr) {
        const std::vector<std::uint8_t> bytes(8 * 4 * 4, 0x3C);
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(gpu.device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), 32));
        if (!image) {
            return false;
        }
        gNextDuplication->PushFrame(image.get());
    }
    return true;
}

} // namespace

TEST_F(AcquireFrameTest, ARemovedDeviceOutsideASetIsOpenedAgainInItsRecord) {
    display.platform.createDevice = CreateDeviceForFakeAdapter;
    display.platform.deviceMade = FrameOnNewDevice;
    auto image = std::make_unique<TestImage>(ctx.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 16);
    FakeDuplication* dup = NewDuplication();
    dup->PushFrame(image->texture);
    ctx.duplication = dup;
    ASSERT_TRUE(AcquireFrame(ctx, RecordPauses()));

    ID3D11Device* lost = ctx.gpu->device;
    lost->AddRef();
    gNextDuplication = NewDuplication();
    output->QueueDuplication(gNextDuplication);
    const int devices = FakeAdapterDevicesMade();
    {
        DeviceRemoval removal(lost);
        removal.Remove();
        LogCapture cap;
        EXPECT_TRUE(AcquireFrame(ctx, RecordPauses()));
        EXPECT_EQ(cap.Take(), kDeviceReset);
    }
    gNextDuplication = nullptr;
    EXPECT_EQ(ctx.gpu, &gpu);
    EXPECT_NE(gpu.device, lost);
    EXPECT_EQ(FakeAdapterDevicesMade(), devices + 1);
    EXPECT_FALSE(dup->Alive());
    ASSERT_EQ(output->calls.size(), 1u);
    EXPECT_EQ(output->calls[0].device, static_cast<IUnknown*>(gpu.device));
    EXPECT_EQ(FrameBytes(), std::vector<std::uint8_t>(8 * 4 * 4, 0x3C));
    // The record let go of the lost device: once the test's image made on it is gone, the
    // test's reference is the last.
    image.reset();
    EXPECT_EQ(lost->Release(), 0u);
}
