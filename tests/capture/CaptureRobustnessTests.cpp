// Whole shots under capture faults: a duplication that cannot be re-created, frames that keep
// changing size and format, and each frame-object creation failing once. Every case ends with
// no leaked fake or Direct3D object and no file from a failed shot.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "capture/CaptureContext.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "output/ShotTestSupport.h"
#include "output/TakeShot.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeDuplication.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/MethodFailure.h"
#include "support/TestDevice.h"
#include "support/ToneMapReference.h"
#include "support/HalfFloat.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

std::string Rebuilt(UINT width, UINT height, int format) {
    return "[i] 目标重建 " + std::to_string(width) + "x" + std::to_string(height) +
           " fmt=" + std::to_string(format) + " mode=0 white=200nits peak=1000nits";
}

// The path of the "[+] " line (ASCII, as the temporary folders are); empty when there is none.
std::wstring EchoedPath(const std::string& out) {
    for (const std::string& line : Lines(out)) {
        if (line.rfind("[+] ", 0) == 0) {
            return std::wstring(line.begin() + 4, line.end());
        }
    }
    return {};
}

// The frame group in the capture and the 8-bit targets drawn from it.
int FrameObjectsHeld(const CaptureContext& ctx, const ShotRenderer& renderer) {
    const ShotTargets* targets = renderer.TargetsOf(ctx);
    return (ctx.frameTexture != nullptr) + (ctx.frameSrv != nullptr) +
           (targets != nullptr
                ? (targets->targetTexture != nullptr) + (targets->targetRtv != nullptr) +
                      (targets->stagingTexture != nullptr)
                : 0);
}

// BGRA bytes whose every pixel differs with seed, alpha 255 (what the tone-mapper's target holds
// for an SDR frame).
std::vector<std::uint8_t> BgraPattern(std::uint32_t w, std::uint32_t h, int seed) {
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = static_cast<std::uint8_t>(i / 4 * 3 + seed * 50);
        bytes[i + 1] = static_cast<std::uint8_t>(i / 4 * 5 + seed * 90);
        bytes[i + 2] = static_cast<std::uint8_t>(255 - i / 4 - seed * 20);
        bytes[i + 3] = 255;
    }
    return bytes;
}

// FP16 pixels built from 0, 0.25, 1.0 and 6.0 (a highlight above SDR white); expected receives
// the BGRA bytes that the tone-mapper's reference stores for them with the context's defaults
// (SDR white 200 nits, peak 1000 nits, exposure 1).
std::vector<std::uint16_t> HalfPattern(std::uint32_t w, std::uint32_t h, int seed,
                                       std::vector<std::uint8_t>* expected) {
    const std::uint16_t halves[4] = {0x0000, 0x3400, 0x3C00, 0x4600};
    std::vector<std::uint16_t> pixels(std::size_t(w) * h * 4);
    std::vector<float> samples(pixels.size());
    for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        for (int c = 0; c < 3; ++c) {
            pixels[p * 4 + c] = halves[(p + c + seed) % 4];
        }
        pixels[p * 4 + 3] = 0x3C00;
        for (int c = 0; c < 4; ++c) {
            samples[p * 4 + c] = HalfToFloat(pixels[p * 4 + c]);
        }
    }
    *expected = RefToneMapImage(samples, w, h, {200.0f, 1000.0f, 1.0f, 3.0f}, 0);
    return pixels;
}

// A real Wine device, the tone-mapper, a fake output and duplication, and a private
// profile folder for the files.
class ShotRobustnessTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(profile_.path().empty());
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        ASSERT_TRUE(renderer_.Open(gpu_));
        // Re-creations find the output again, as on Windows, through a fake display system.
        ASSERT_TRUE(display_.Attach(ctx_));
        output_ = &display_.Monitor();
        ASSERT_IN_FOREGROUND(L"Robust");
    }
    void TearDown() override {
        renderer_.Forget(ctx_);
        renderer_.Close(gpu_);
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
        CoUninitialize();
    }

    struct Shot {
        bool ok;
        std::string out;
    };
    Shot Take() {
        LogCapture log;
        const bool ok = TakeShot(ctx_, renderer_, settings_, settings_.Flags());
        return {ok, log.Take()};
    }

    ID3D11Texture2D* NewBgraImage(std::uint32_t w, std::uint32_t h,
                                  const std::vector<std::uint8_t>& bytes) {
        return CreateTestTexture(ctx_.gpu->device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(),
                                 w * 4);
    }

    // Checks a duplication's books: every acquired frame given back once, nothing held.
    static void ExpectBalanced(FakeDuplication* dup, const char* what) {
        dup->CheckReturned();
        EXPECT_EQ(dup->releaseFrames, dup->framesAcquired) << what;
        EXPECT_FALSE(dup->FrameHeld()) << what;
        EXPECT_EQ(dup->faults, 0) << what;
        EXPECT_EQ(dup->ResourcesOutstanding(), 0) << what;
        EXPECT_EQ(dup->textureRefsLeaked, 0) << what;
    }

    std::wstring Zuno() const { return profile_.path() + L"\\Pictures\\ZUNO"; }

    TempFolder profile_;
    ScopedProfile env_{profile_.path()};
    FakeLeakGuard leaks_; // checks after the context is released in TearDown
    FakeDisplaySystem display_;
    GpuDevice gpu_;
    CaptureContext ctx_;
    ShotRenderer renderer_{false};
    RunSettings settings_;
    FakeOutput* output_ = nullptr; // the monitor's model in display_
};

// --- re-creation failing, then recovering at the next shot ---

TEST_F(ShotRobustnessTest, FailedRecreationFailsOneShotAndTheNextShotRecovers) {
    struct Case {
        const char* what;
        HRESULT recreation;
        const char* message;
    };
    const Case cases[] = {
        {"output taken", E_ACCESSDENIED,
         "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次"},
        {"not available", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
         "[x] 同时复制屏幕的程序已达上限（录屏 / 直播 / 截图软件），关掉一个再试"},
        {"other error", E_OUTOFMEMORY, "[x] DuplicateOutput 失败 hr=0x8007000E"},
    };
    const std::uint32_t w = 6;
    const std::uint32_t h = 4;
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good shot first, so that an old image is held when the duplication is lost.
        const std::vector<std::uint8_t> before = BgraPattern(w, h, ++seed);
        ComTemp<ID3D11Texture2D> beforeImage(NewBgraImage(w, h, before));
        auto* lost = new FakeDuplication;
        lost->PushFrame(beforeImage.get());
        lost->PushResult(DXGI_ERROR_ACCESS_LOST);
        SafeRelease(ctx_.duplication);
        ctx_.duplication = lost;
        lost->AddRef(); // kept to read its books after the shot releases it
        const Shot first = Take();
        ASSERT_TRUE(first.ok) << first.out;
        const std::wstring firstFile = EchoedPath(first.out);
        ASSERT_FALSE(firstFile.empty());
        const std::vector<std::uint8_t> firstBytes = ReadFileBytes(firstFile);

        // Access lost, and the system refuses a new duplication: no file, no new folder entry.
        output_->QueueDuplicateOutputResult(c.recreation);
        const Shot failed = Take();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.out,
                  std::string("[!] ACCESS_LOST，重建 duplication\n") + c.message + "\n");
        EXPECT_EQ(ctx_.duplication, nullptr);
        EXPECT_EQ(lost->RefCount(), 1u); // only the test's: the context let go of it
        ExpectBalanced(lost, c.what);
        lost->Release();
        EXPECT_EQ(ListFolder(Zuno()).size(), 1u);

        // The cause is gone: the next shot opens a duplication and stores its new image, not
        // the one held from before the loss.
        const std::vector<std::uint8_t> after = BgraPattern(w, h, ++seed);
        ComTemp<ID3D11Texture2D> afterImage(NewBgraImage(w, h, after));
        auto* fresh = new FakeDuplication;
        fresh->PushFrame(afterImage.get());
        output_->QueueDuplication(fresh);
        const Shot recovered = Take();
        ASSERT_TRUE(recovered.ok) << recovered.out;
        EXPECT_EQ(ctx_.duplication, fresh);
        const std::wstring file = EchoedPath(recovered.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bgra, after);
        ExpectBalanced(fresh, c.what);
        EXPECT_EQ(ReadFileBytes(firstFile), firstBytes); // the earlier shot is untouched
        EXPECT_EQ(ListFolder(Zuno()).size(), 2u);
        DeleteFileW(firstFile.c_str());
        DeleteFileW(file.c_str());
    }
}

TEST_F(ShotRobustnessTest, DuplicationLostAfterEveryRecreationGivesUpThenRecovers) {
    auto* dup = new FakeDuplication;
    dup->exhaustedResult = DXGI_ERROR_ACCESS_LOST;
    ctx_.duplication = dup;
    dup->AddRef(); // handed out again at every re-creation
    output_->RepeatDuplication(dup);
    dup->Observe(); // the test's own, to read its count at the end

    std::string expected;
    for (int i = 0; i < kMaxDuplicationRecreations; ++i) {
        expected += "[!] ACCESS_LOST，重建 duplication\n";
    }
    expected += "[x] duplication 反复丢失（已重建 " + std::to_string(kMaxDuplicationRecreations) +
                " 次），放弃本次截图\n";
    const Shot given = Take();
    EXPECT_FALSE(given.ok);
    EXPECT_EQ(given.out, expected);
    EXPECT_EQ(ctx_.duplication, nullptr);
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
    output_->RepeatDuplication(nullptr);
    EXPECT_EQ(dup->RefCount(), 1u); // the test's own: no lost duplication is still held
    dup->Unobserve();

    const std::vector<std::uint8_t> bytes = BgraPattern(5, 3, 7);
    ComTemp<ID3D11Texture2D> image(NewBgraImage(5, 3, bytes));
    auto* fresh = new FakeDuplication;
    fresh->PushFrame(image.get());
    output_->QueueDuplication(fresh);
    const Shot recovered = Take();
    ASSERT_TRUE(recovered.ok) << recovered.out;
    const DecodedPng png = DecodePng(EchoedPath(recovered.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra, bytes);
    ExpectBalanced(fresh, "fresh");
}

// --- 1,000 shots alternating between two sizes and two formats ---

TEST_F(ShotRobustnessTest, ThousandShotsAcrossSizesAndFormatsStayBalancedAndFlat) {
    struct Frame {
        std::uint32_t w;
        std::uint32_t h;
        DXGI_FORMAT format;
        std::vector<std::uint8_t> expected; // BGRA bytes of the stored image
        int tolerance = 0;                  // in 8-bit steps: the dither and pow allow one for HDR
        ID3D11Texture2D* texture = nullptr;
    };
    // Every shot differs from the one before in its format alone or in its size alone.
    std::vector<Frame> frames = {{16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, {}},
                                 {16, 16, DXGI_FORMAT_R16G16B16A16_FLOAT, {}},
                                 {24, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, {}},
                                 {24, 8, DXGI_FORMAT_B8G8R8A8_UNORM, {}}};
    auto* dup = new FakeDuplication;
    dup->loop = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& f = frames[i];
        if (f.format == DXGI_FORMAT_B8G8R8A8_UNORM) {
            f.expected = BgraPattern(f.w, f.h, static_cast<int>(i));
            f.texture = NewBgraImage(f.w, f.h, f.expected);
        } else {
            const std::vector<std::uint16_t> halves =
                HalfPattern(f.w, f.h, static_cast<int>(i), &f.expected);
            f.tolerance = 1;
            f.texture =
                CreateTestTexture(ctx_.gpu->device, f.w, f.h, f.format, halves.data(), f.w * 8);
        }
        ASSERT_NE(f.texture, nullptr);
        dup->PushFrame(f.texture);
        f.texture->Release(); // the script holds it now
    }
    ctx_.duplication = dup;

    constexpr int kShots = 1000;
    constexpr int kSettled = 10;
    ULONG deviceRefs = 0;
    long long heap = 0;
    int live = 0;
    for (int shot = 0; shot < kShots; ++shot) {
        if (shot == kSettled) {
            CollectDeadFakes();
            deviceRefs = RefsOf(ctx_.gpu->device);
            heap = LiveHeapAllocations();
            live = LiveFakeCount();
        }
        const Frame& f = frames[shot % frames.size()];
        dup->ClearRecords();
        const Shot s = Take();
        const std::vector<std::string> lines = Lines(s.out);
        ASSERT_TRUE(s.ok) << shot << s.out;
        // The frame group follows every change, and the file has the new frame's size.
        ASSERT_EQ(lines.size(), 2u) << shot << s.out;
        ASSERT_EQ(lines[0], Rebuilt(f.w, f.h, static_cast<int>(f.format))) << shot;
        const std::wstring file = EchoedPath(s.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok) << shot;
        ASSERT_EQ(png.width, f.w) << shot;
        ASSERT_EQ(png.height, f.h) << shot;
        ASSERT_LE(RefWorstStep(png.bgra, f.expected), f.tolerance) << shot;
        ASSERT_EQ(dup->framesAcquired, 1) << shot;
        ASSERT_EQ(dup->releaseFrames, 1) << shot;
        ASSERT_EQ(dup->faults, 0) << shot;
        ASSERT_NE(DeleteFileW(file.c_str()), 0) << shot;
        ASSERT_TRUE(ListFolder(Zuno()).empty()) << shot; // no temporary file left either
    }
    CollectDeadFakes();
    // The device counts its live textures and views: the same five (and the pipeline) as
    // after shot 10, so no rebuild left an object behind.
    EXPECT_EQ(RefsOf(ctx_.gpu->device), deviceRefs);
    EXPECT_EQ(LiveHeapAllocations(), heap);
    EXPECT_EQ(LiveFakeCount(), live);
    ExpectBalanced(dup, "looping duplication");
}

// --- each of the five frame-object creations failing once ---

TEST_F(ShotRobustnessTest, EachFrameObjectCreationFailingOnceIsRebuiltByTheNextShot) {
    struct Case {
        const char* what;
        DeviceCreationFailure::Call call;
        int nth;
        const char* message; // printed by the failed shot, if anything
        // The frame group survives a failure of the targets drawn from it: only they are made
        // again, whole.
        bool frameKept;
        int textures; // made by the next shot
        int srvs;
    };
    // The order the objects are built in: frame texture, its view, target, its view, staging.
    const Case cases[] = {
        {"frameTexture", DeviceCreationFailure::Call::Texture2D, 1,
         "[x] 建帧纹理失败 (6x5 fmt=87)\n[x] 没有取到画面，本次截图未保存\n", false, 3, 1},
        {"frameSrv", DeviceCreationFailure::Call::ShaderResourceView, 1,
         "[x] SRV 失败（格式不支持采样）\n[x] 没有取到画面，本次截图未保存\n", false, 3, 1},
        {"targetTexture", DeviceCreationFailure::Call::Texture2D, 2, "", true, 2, 0},
        {"targetRtv", DeviceCreationFailure::Call::RenderTargetView, 1, "", true, 2, 0},
        {"stagingTexture", DeviceCreationFailure::Call::Texture2D, 3, "", true, 2, 0},
    };
    const std::vector<std::uint8_t> bytes = BgraPattern(6, 5, 3);
    ComTemp<ID3D11Texture2D> image(NewBgraImage(6, 5, bytes));
    ASSERT_TRUE(image);
    // Its reference count tells how many textures and views live.
    ID3D11Device* const real = ctx_.gpu->device;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder profile;
        ScopedProfile env(profile.path());
        // A fresh group for each case: the failure hits the first build of the frame group.
        SafeRelease(ctx_.frameTexture);
        SafeRelease(ctx_.frameSrv);
        renderer_.Forget(ctx_);
        // The failure is armed once the duplication is in place; it hits one creation only.
        bool armed = false;
        int seen = 0;
        DeviceCreationFailure device(
            ctx_.gpu->device, [&](DeviceCreationFailure::Call call, const D3D11_TEXTURE2D_DESC*) {
                if (!armed || call != c.call || ++seen != c.nth) {
                    return false;
                }
                armed = false;
                return true;
            });
        auto* dup = new FakeDuplication;
        dup->PushFrame(image.get()); // then nothing new: every later attempt times out
        SafeRelease(ctx_.duplication);
        ctx_.duplication = dup;
        dup->AddRef();
        // The last render pass left its target view bound; unbound, the device's count covers
        // exactly what the record holds.
        ctx_.gpu->context->OMSetRenderTargets(0, nullptr, nullptr);
        const ULONG baseRefs = RefsOf(real);

        armed = true;
        const Shot failed = Take();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.out, c.message);
        EXPECT_EQ(ctx_.hasFrame, c.frameKept);
        EXPECT_TRUE(ListFolder(profile.path()).empty()); // no folder for a failed acquisition
        // Whatever the failed build kept is in the record; nothing else is alive.
        EXPECT_EQ(RefsOf(real), baseRefs + FrameObjectsHeld(ctx_, renderer_));
        ExpectBalanced(dup, c.what);

        // The same frame again: the group must not pass as ready, so it is built anew whole.
        const int textures = device.textures;
        const int srvs = device.srvs;
        const int rtvs = device.rtvs;
        dup->PushFrame(image.get());
        const Shot next = Take();
        ASSERT_TRUE(next.ok) << next.out;
        const std::vector<std::string> lines = Lines(next.out);
        ASSERT_EQ(lines.size(), 2u) << next.out;
        EXPECT_EQ(lines[0], Rebuilt(6, 5, 87));
        EXPECT_EQ(device.textures - textures, c.textures);
        EXPECT_EQ(device.srvs - srvs, c.srvs);
        EXPECT_EQ(device.rtvs - rtvs, 1);
        EXPECT_EQ(FrameObjectsHeld(ctx_, renderer_), 5);
        ctx_.gpu->context->OMSetRenderTargets(0, nullptr, nullptr);
        EXPECT_EQ(RefsOf(real), baseRefs + 5);
        const std::wstring file = EchoedPath(next.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bgra, bytes);
        EXPECT_EQ(ListFolder(profile.path() + L"\\Pictures\\ZUNO").size(), 1u);
        ExpectBalanced(dup, c.what);
        dup->Release();
    }
    // Once the group is gone, the real device holds nothing of it.
    ctx_.gpu->context->OMSetRenderTargets(0, nullptr, nullptr);
    const ULONG held = RefsOf(real);
    const int objects = FrameObjectsHeld(ctx_, renderer_);
    SafeRelease(ctx_.frameTexture);
    SafeRelease(ctx_.frameSrv);
    renderer_.Forget(ctx_);
    EXPECT_EQ(RefsOf(real), held - static_cast<ULONG>(objects));
}

} // namespace
