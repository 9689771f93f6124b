// CreateDuplication against a fake output on Wine's real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/CaptureOpening.h"
#include "capture/CaptureSet.h"
#include "capture/Duplication.h"
#include "capture/FrameAcquisition.h"
#include "support/LogCapture.h"
#include "CaptureFixture.h"

namespace {

using DuplicationTest = CaptureTest;

// Which calls the output saw: 1 for DuplicateOutput1, 0 for DuplicateOutput.
std::vector<int> CallKinds(const FakeOutput& output) {
    std::vector<int> kinds;
    for (const auto& call : output.calls) {
        kinds.push_back(call.newer ? 1 : 0);
    }
    return kinds;
}

// An opening still refused as unsupported after its retries, with no other GPU to try.
const std::string kUnsupportedLine =
    "[x] 显示器暂时不能复制（DXGI_ERROR_UNSUPPORTED，显示模式可能正在切换），稍后再按一次\n";

// Once per opening of an HDR desktop by the classic call.
const std::string kEightBitLine = "[!] 显示器处于 HDR 模式，但只能取到 8 位画面，高光会被裁掉\n";

} // namespace

TEST_F(DuplicationTest, HdrModesAskForHalfFloatsThenBgra) {
    for (ColorMode mode : {ColorMode::Pq, ColorMode::ScRgb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        output->calls.clear();
        ctx.display.colorMode = mode;
        ctx.hasFrame = true;
        LogCapture cap;
        ASSERT_TRUE(CreateDuplication(ctx));
        EXPECT_EQ(cap.Take(), "");
        ASSERT_EQ(CallKinds(*output), std::vector<int>{1});
        const auto& call = output->calls[0];
        EXPECT_EQ(call.device, static_cast<IUnknown*>(ctx.gpu->device));
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(call.formats, (std::vector<DXGI_FORMAT>{DXGI_FORMAT_R16G16B16A16_FLOAT,
                                                          DXGI_FORMAT_B8G8R8A8_UNORM}));
        EXPECT_EQ(ctx.duplication, call.given);
        EXPECT_FALSE(ctx.hasFrame);
    }
}

TEST_F(DuplicationTest, SdrUsesOnlyTheClassicCall) {
    ctx.display.colorMode = ColorMode::Sdr;
    ctx.hasFrame = true;
    ASSERT_TRUE(CreateDuplication(ctx));
    ASSERT_EQ(CallKinds(*output), std::vector<int>{0});
    EXPECT_EQ(output->calls[0].device, static_cast<IUnknown*>(ctx.gpu->device));
    EXPECT_EQ(ctx.duplication, output->calls[0].given);
    EXPECT_FALSE(ctx.hasFrame);
}

TEST_F(DuplicationTest, HdrFallsBackToTheClassicCallWithOneLine) {
    struct Case {
        const char* what;
        int version;
        HRESULT newerResult;
        bool newerGivesNothing;
        std::vector<int> calls;
    };
    const Case cases[] = {
        {"no IDXGIOutput5", 4, S_OK, false, {0}},
        // Unsupported may be transient after a mode change: asked once more first.
        {"DuplicateOutput1 unsupported", 6, DXGI_ERROR_UNSUPPORTED, false, {1, 1, 0}},
        {"DuplicateOutput1 fails", 6, E_FAIL, false, {1, 0}},
        {"DuplicateOutput1 gives no object", 6, S_OK, true, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SafeRelease(ctx.duplication);
        output->calls.clear();
        output->version = c.version;
        output->duplicateOutput1Result = c.newerResult;
        output->duplicateOutput1GivesNothing = c.newerGivesNothing;
        ctx.display.colorMode = ColorMode::Pq;
        LogCapture cap;
        ASSERT_TRUE(CreateDuplication(ctx));
        EXPECT_EQ(cap.Take(), kEightBitLine);
        EXPECT_EQ(CallKinds(*output), c.calls);
        ASSERT_NE(ctx.duplication, nullptr);
        EXPECT_EQ(ctx.duplication, output->calls.back().given);
        // The output's IDXGIOutput5 is given back: the context's reference is the only one.
        EXPECT_EQ(output->RefCount(), 1u);
    }
}

TEST_F(DuplicationTest, ClassicFailurePrintsOneLineByItsResult) {
    struct Case {
        HRESULT result;
        std::string line;
    };
    const Case cases[] = {
        {E_ACCESSDENIED,
         "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次\n"},
        {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
         "[x] 同时复制屏幕的程序已达上限（录屏 / 直播 / 截图软件），关掉一个再试\n"},
        {DXGI_ERROR_SESSION_DISCONNECTED, "[x] 会话已断开（远程桌面），连接后再试\n"},
        {E_NOTIMPL, "[x] DuplicateOutput 失败 hr=0x80004001\n"},
        // Outside a set no other adapter can be tried: no two-GPU hint.
        {DXGI_ERROR_UNSUPPORTED, kUnsupportedLine},
    };
    PlatformCalls platform;
    platform.pause = RecordPauses();
    ctx.platform = &platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output->duplicateOutputResult = c.result;
        output->duplicateOutput1Result = E_FAIL; // HDR tries the newer call first, quietly
        ctx.display.colorMode = ColorMode::ScRgb;
        ctx.hasFrame = true;
        LogCapture cap;
        EXPECT_FALSE(CreateDuplication(ctx));
        EXPECT_EQ(cap.Take(), c.line);
        EXPECT_EQ(ctx.duplication, nullptr);
        EXPECT_TRUE(ctx.hasFrame); // unchanged by a failure
    }
    ctx.platform = nullptr;
}

TEST_F(DuplicationTest, AnExistingDuplicationIsReleasedFirst) {
    // The output refuses a second duplication while the first lives, as DXGI does, so only
    // releasing the old one before asking gives a new one.
    for (HRESULT result : {S_OK, E_ACCESSDENIED}) {
        SCOPED_TRACE(result);
        SafeRelease(ctx.duplication);
        output->duplicateOutputResult = S_OK;
        ASSERT_TRUE(CreateDuplication(ctx));
        FakeDuplication* old = static_cast<FakeDuplication*>(ctx.duplication);
        output->duplicateOutputResult = result;
        LogCapture cap;
        EXPECT_EQ(CreateDuplication(ctx), result == S_OK);
        cap.Take();
        EXPECT_FALSE(old->Alive());
        if (result == S_OK) {
            EXPECT_NE(ctx.duplication, old);
            EXPECT_NE(ctx.duplication, nullptr);
        } else {
            EXPECT_EQ(ctx.duplication, nullptr);
        }
    }
}

TEST_F(DuplicationTest, WhatAFailingCallLeftBehindIsReleased) {
    struct Case {
        const char* what;
        ColorMode mode;
        HRESULT newerResult;
        HRESULT classicResult;
        bool ok;
        std::string line;
    };
    const Case cases[] = {
        {"DuplicateOutput1 fails, classic succeeds", ColorMode::ScRgb, E_FAIL, S_OK, true,
         kEightBitLine},
        {"classic fails", ColorMode::Sdr, S_OK, E_ACCESSDENIED, false,
         "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SafeRelease(ctx.duplication);
        output->calls.clear();
        output->failureLeavesObject = true;
        output->duplicateOutput1Result = c.newerResult;
        output->duplicateOutputResult = c.classicResult;
        ctx.display.colorMode = c.mode;
        LogCapture cap;
        EXPECT_EQ(CreateDuplication(ctx), c.ok);
        EXPECT_EQ(cap.Take(), c.line);
        ASSERT_NE(output->calls.front().given, nullptr);
        // The object a failed call wrote is given back (the guard also checks that no fake
        // outlives the test); a success keeps only its own.
        EXPECT_FALSE(output->calls.front().given->Alive());
        EXPECT_EQ(ctx.duplication, c.ok ? output->calls.back().given : nullptr);
    }
    ctx.platform = nullptr;
}

TEST_F(DuplicationTest, ClassicSuccessWithoutAnObjectIsAFailure) {
    output->duplicateOutputGivesNothing = true;
    ctx.display.colorMode = ColorMode::Sdr;
    ctx.hasFrame = true;
    LogCapture cap;
    EXPECT_FALSE(CreateDuplication(ctx));
    EXPECT_EQ(cap.Take(), "[x] DuplicateOutput 失败 hr=0x8000FFFF\n");
    EXPECT_EQ(ctx.duplication, nullptr);
    EXPECT_TRUE(ctx.hasFrame);
}

TEST_F(DuplicationTest, RotationComesFromTheDuplicationElseFromTheOutput) {
    struct Case {
        DXGI_MODE_ROTATION duplicationSays;
        DXGI_MODE_ROTATION outputSays;
        HRESULT outputDesc;
        DXGI_MODE_ROTATION expected;
    };
    const Case cases[] = {
        {DXGI_MODE_ROTATION_IDENTITY, DXGI_MODE_ROTATION_ROTATE90, S_OK,
         DXGI_MODE_ROTATION_IDENTITY},
        {DXGI_MODE_ROTATION_ROTATE90, DXGI_MODE_ROTATION_IDENTITY, S_OK,
         DXGI_MODE_ROTATION_ROTATE90},
        {DXGI_MODE_ROTATION_ROTATE180, DXGI_MODE_ROTATION_UNSPECIFIED, S_OK,
         DXGI_MODE_ROTATION_ROTATE180},
        {DXGI_MODE_ROTATION_ROTATE270, DXGI_MODE_ROTATION_ROTATE90, S_OK,
         DXGI_MODE_ROTATION_ROTATE270},
        {DXGI_MODE_ROTATION_UNSPECIFIED, DXGI_MODE_ROTATION_ROTATE270, S_OK,
         DXGI_MODE_ROTATION_ROTATE270},
        {DXGI_MODE_ROTATION_UNSPECIFIED, DXGI_MODE_ROTATION_ROTATE90, E_FAIL,
         DXGI_MODE_ROTATION_UNSPECIFIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.duplicationSays) * 10 + static_cast<int>(c.outputSays));
        SafeRelease(ctx.duplication);
        FakeDuplication* dup = NewDuplication();
        dup->desc.Rotation = c.duplicationSays;
        output->QueueDuplication(dup);
        output->desc.Rotation = c.outputSays;
        output->getDescResult = c.outputDesc;
        ctx.rotation = DXGI_MODE_ROTATION_ROTATE180; // left from an earlier duplication
        ASSERT_TRUE(CreateDuplication(ctx));
        EXPECT_EQ(ctx.rotation, c.expected);
    }
}

// DXGI_ERROR_UNSUPPORTED also comes for a moment while a mode change passes: the opening is asked
// again after short waits, on the same device, and says nothing when it then works.
TEST_F(DuplicationTest, AnUnsupportedOpeningIsAskedAgainAfterShortWaits) {
    struct Case {
        const char* what;
        int refusals; // classic calls answered unsupported before one succeeds
        bool ok;
        std::vector<unsigned> pauses;
        std::string line;
    };
    const Case cases[] = {
        {"works at the second ask", 1, true, {50}, ""},
        {"works at the last ask", 3, true, {50, 50, 50}, ""},
        {"refused at every ask", 4, false, {50, 50, 50}, kUnsupportedLine},
    };
    PlatformCalls platform;
    platform.pause = RecordPauses();
    ctx.platform = &platform;
    ctx.display.colorMode = ColorMode::Sdr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SafeRelease(ctx.duplication);
        output->calls.clear();
        pauses.clear();
        for (int i = 0; i < c.refusals; ++i) {
            output->QueueDuplicateOutputResult(DXGI_ERROR_UNSUPPORTED);
        }
        LogCapture cap;
        EXPECT_EQ(CreateDuplication(ctx), c.ok);
        EXPECT_EQ(cap.Take(), c.line);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(output->calls.size(), c.pauses.size() + 1);
        for (const auto& call : output->calls) {
            EXPECT_EQ(call.device, static_cast<IUnknown*>(ctx.gpu->device));
        }
        EXPECT_EQ(ctx.duplication, c.ok ? output->calls.back().given : nullptr);
    }
    ctx.platform = nullptr;
}

TEST_F(DuplicationTest, AnUnsupportedNewerCallThatWorksWhenAskedAgainNeedsNoClassicCall) {
    output->QueueDuplicateOutput1Result(DXGI_ERROR_UNSUPPORTED);
    ctx.display.colorMode = ColorMode::ScRgb;
    LogCapture cap;
    ASSERT_TRUE(CreateDuplication(ctx));
    EXPECT_EQ(cap.Take(), "");
    EXPECT_EQ(CallKinds(*output), (std::vector<int>{1, 1}));
    EXPECT_EQ(ctx.duplication, output->calls.back().given);
}

namespace {

const std::string kWrongGpuLine = "[x] 该显示器不能在这块显卡上复制：请在 Windows 设置 > 显示 > "
                                  "图形 中把 zuno.exe 设为“节能”\n";

// The adapters devices were asked for, by LUID.
std::vector<DWORD> gDeviceAdapters;

HRESULT WINAPI RecordedDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE software,
                              UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                              UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                              ID3D11DeviceContext** context) {
    DXGI_ADAPTER_DESC desc = {};
    if (adapter != nullptr && SUCCEEDED(adapter->GetDesc(&desc))) {
        gDeviceAdapters.push_back(desc.AdapterLuid.LowPart);
    }
    return CreateDeviceForFakeAdapter(adapter, driver, software, flags, levels, levelCount,
                                      sdkVersion, device, level, context);
}

// A hybrid laptop: two adapters, and the panel's output listed under the first, which may
// accept duplication from another adapter's device only.
class HybridLaptopTest : public testing::Test {
  protected:
    void SetUp() override {
        display.AddAdapter();
        display.platform.createFactory = [this](REFIID riid, void** factory) {
            return display.CreateFactory(riid, factory);
        };
        display.platform.displayConfig = display.DisplayConfig();
        display.platform.createDevice = RecordedDevice;
        display.platform.pause = [this](unsigned ms) { pauses.push_back(ms); };
        gDeviceAdapters.clear();
    }

    static LUID LuidOf(const GpuDevice& gpu) {
        DXGI_ADAPTER_DESC1 desc = {};
        EXPECT_HRESULT_SUCCEEDED(gpu.adapter->GetDesc1(&desc));
        return desc.AdapterLuid;
    }

    CaptureOpened Open(CaptureContext& capture) {
        return OpenCapture(capture, L"\\\\.\\DISPLAY1", nullptr, [](const CaptureContext&) {});
    }

    // The calls of one opening of the refusing device, asked until its retries are spent.
    static std::vector<int> Retried(const std::vector<int>& opening) {
        std::vector<int> calls;
        for (int i = 0; i < 4; ++i) {
            calls.insert(calls.end(), opening.begin(), opening.end());
        }
        return calls;
    }

    FakeLeakGuard guard;
    FakeDisplaySystem display;
    CaptureSet set{display.platform, CaptureSetHooks{}};
    std::vector<unsigned> pauses;
};

} // namespace

TEST_F(HybridLaptopTest, ThePanelIsDuplicatedThroughTheAdapterThatAcceptsIt) {
    struct Case {
        const char* what;
        DXGI_COLOR_SPACE_TYPE space;
        std::vector<int> refused; // one opening on the refusing device
        std::vector<int> accepted;
    };
    const Case cases[] = {
        {"SDR", DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, {0}, {0}},
        {"HDR", DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, {1, 1, 0}, {1}},
    };
    // A third adapter, WARP (listed by every Windows, here before the accepting one), is never
    // tried.
    const int warp = display.AddAdapter(true);
    const int accepting = display.AddAdapter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display.SetMode(0, c.space, 600.0f);
        display.DuplicateOnlyFrom(0, accepting);
        display.Monitor().calls.clear();
        pauses.clear();
        const int factories = display.factoriesMade;
        CaptureContext& capture = set.Add();
        LogCapture cap;
        ASSERT_EQ(Open(capture), CaptureOpened::Opened);
        EXPECT_EQ(cap.Take(), "");
        // The listed adapter through its retries, the second one once, then the fourth.
        std::vector<int> calls = Retried(c.refused);
        calls.insert(calls.end(), c.refused.begin(), c.refused.end());
        calls.insert(calls.end(), c.accepted.begin(), c.accepted.end());
        EXPECT_EQ(CallKinds(display.Monitor()), calls);
        EXPECT_EQ(pauses, (std::vector<unsigned>{50, 50, 50}));
        EXPECT_EQ(std::count(gDeviceAdapters.begin(), gDeviceAdapters.end(),
                             FakeDisplaySystem::AdapterLuid(warp).LowPart),
                  0);
        EXPECT_EQ(LuidOf(*capture.gpu).LowPart, FakeDisplaySystem::AdapterLuid(accepting).LowPart);
        EXPECT_EQ(display.Monitor().calls.back().device,
                  static_cast<IUnknown*>(capture.gpu->device));
        EXPECT_EQ(capture.duplication, display.Monitor().calls.back().given);
        // The refused adapter's device is let go; the other adapters came from a fresh factory.
        EXPECT_EQ(set.DeviceCount(), 1);
        EXPECT_EQ(display.factoriesMade, factories + 2);
        set.Remove(capture);
    }
}

TEST_F(HybridLaptopTest, AnAccessLossKeepsTheDeviceThatAcceptedThePanel) {
    display.DuplicateOnlyFrom(0, 1);
    auto* lost = new FakeDuplication;
    lost->PushResult(DXGI_ERROR_ACCESS_LOST);
    auto* next = new FakeDuplication;
    display.Monitor().QueueDuplication(lost);
    display.Monitor().QueueDuplication(next);
    CaptureContext& capture = set.Add();
    ASSERT_EQ(Open(capture), CaptureOpened::Opened);
    ASSERT_EQ(capture.duplication, lost);
    TestImage image(capture.gpu->device, 8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, 17);
    next->PushFrame(image.texture);
    const GpuDevice* accepted = capture.gpu;
    const int devices = FakeAdapterDevicesMade();
    display.Monitor().calls.clear();

    LogCapture cap;
    EXPECT_TRUE(AcquireFrame(capture, [](unsigned) {}));
    EXPECT_EQ(cap.Take(), "[!] ACCESS_LOST，重建 duplication\n");
    // No device made for the refusing adapter again, and one call, from the accepted device.
    EXPECT_EQ(FakeAdapterDevicesMade(), devices);
    EXPECT_EQ(capture.gpu, accepted);
    ASSERT_EQ(display.Monitor().calls.size(), 1u);
    EXPECT_EQ(display.Monitor().calls[0].device, static_cast<IUnknown*>(capture.gpu->device));
    EXPECT_EQ(capture.duplication, next);
    set.Remove(capture);
}

TEST_F(HybridLaptopTest, NoAdapterAcceptingThePanelEndsWithTheHint) {
    display.DuplicateOnlyFrom(0, 2); // an adapter the laptop does not have
    CaptureContext& capture = set.Add();
    LogCapture cap;
    EXPECT_EQ(Open(capture), CaptureOpened::NoDuplication);
    EXPECT_EQ(cap.Take(), kWrongGpuLine);
    // Both adapters were asked, the own one through its retries; the capture stays on its own,
    // and trusts no factory.
    ASSERT_EQ(display.Monitor().calls.size(), 5u);
    EXPECT_NE(display.Monitor().calls[0].device, display.Monitor().calls[4].device);
    EXPECT_EQ(set.DeviceCount(), 1);
    EXPECT_EQ(LuidOf(*capture.gpu).LowPart, FakeDisplaySystem::AdapterLuid(0).LowPart);
    EXPECT_EQ(capture.duplication, nullptr);
    EXPECT_EQ(capture.factory, nullptr);
}

// One hardware adapter (and WARP): an output that stays unsupported is a passing mode change, not
// a hybrid laptop. No device is made elsewhere and the two-GPU hint is not given.
TEST_F(HybridLaptopTest, WithOneHardwareAdapterNoOtherAdapterIsTriedAndNoHintIsGiven) {
    FakeDisplaySystem single;
    single.AddAdapter(true);
    single.platform.createFactory = [&single](REFIID riid, void** factory) {
        return single.CreateFactory(riid, factory);
    };
    single.platform.displayConfig = single.DisplayConfig();
    single.platform.createDevice = RecordedDevice;
    single.platform.pause = [this](unsigned ms) { pauses.push_back(ms); };
    single.Monitor().duplicateOutputResult = DXGI_ERROR_UNSUPPORTED;
    CaptureSet singleSet{single.platform, CaptureSetHooks{}};
    CaptureContext& capture = singleSet.Add();
    LogCapture cap;
    EXPECT_EQ(Open(capture), CaptureOpened::NoDuplication);
    EXPECT_EQ(cap.Take(), kUnsupportedLine);
    EXPECT_EQ(gDeviceAdapters, (std::vector<DWORD>{FakeDisplaySystem::AdapterLuid(0).LowPart}));
    EXPECT_EQ(single.Monitor().calls.size(), 4u);
    EXPECT_EQ(pauses, (std::vector<unsigned>{50, 50, 50}));
    EXPECT_EQ(singleSet.DeviceCount(), 1);
    singleSet.Remove(capture);
}
