// The start-up sequence in this process under Wine: the real monitor, DXGI output lookup and
// device, with the output's duplication faked and a pipeline that Wine's compiler accepts.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "output/ShotTestSupport.h"
#include "output/TakeShot.h"
#include "support/FakeDxgiFactory.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"
#include "support/WineDetect.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

const std::string kTargetLine = "[i] 目标显示器 \\\\.\\DISPLAY1\n";
const std::string kColorLine =
    "[i] 色彩空间 mode=0（0=SDR 2=PQ 3=scRGB）SDR白点=200nits 峰值=1000nits\n";

// What the hooks work with; the hooks are plain functions, so the test hands them these.
FakeOutput* gOutput = nullptr;           // takes the place of the real output
FakeDuplication* gDuplication = nullptr; // queued in gOutput; gets frames once the device exists
ID3D11Device* gDevice = nullptr; // an extra reference, to see that start-up let go of its own
bool gPushFrame = false;

void UseFakeOutput(CaptureContext& ctx) {
    SafeRelease(ctx.output);
    ctx.output = gOutput;
    gOutput->AddRef();
}

void RememberDevice(GpuDevice& gpu) {
    gDevice = gpu.device;
    gDevice->AddRef();
}

bool BrokenPipeline(GpuDevice& gpu) {
    RememberDevice(gpu);
    static const char kBroken[] = "float4 VSMain() : SV_Position { return undefined_thing; }";
    return CreateToneMapPipeline(gpu, kBroken, sizeof(kBroken) - 1);
}

// A Wine-compilable pipeline, and a 16x8 BGRA desktop image on the device start-up created.
bool TestPipelineWithFrame(GpuDevice& gpu) {
    RememberDevice(gpu);
    if (gPushFrame) {
        std::vector<std::uint8_t> pixels(16 * 8 * 4, 0x80);
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(gpu.device, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), 64));
        gDuplication->PushFrame(image.get());
    }
    return CreateTestPipeline(gpu);
}

// Which of the stand-ins for the platform ran, and what the device creation was asked for.
struct StageCalls {
    int monitorInfo = 0;
    int factories = 0;
    int devices = 0;
    int pipelines = 0;
    D3D_DRIVER_TYPE driver = D3D_DRIVER_TYPE_NULL;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT flags = 99;
};
StageCalls gCalls;

BOOL WINAPI NoMonitorInfo(HMONITOR, LPMONITORINFO) {
    ++gCalls.monitorInfo;
    return FALSE;
}

// A factory whose only adapter drives another monitor.
HRESULT FactoryWithoutTheMonitor(REFIID riid, void** factory) {
    ++gCalls.factories;
    auto* adapter = new FakeAdapter;
    adapter->AddOutput(new FakeOutput(L"\\\\.\\DISPLAY7"));
    auto* fake = new FakeFactory;
    fake->AddAdapter(adapter);
    const HRESULT hr = fake->QueryInterface(riid, factory);
    fake->Release();
    return hr;
}

HRESULT WINAPI RefusedDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE, UINT flags,
                             const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT,
                             ID3D11Device** device, D3D_FEATURE_LEVEL*,
                             ID3D11DeviceContext** context) {
    ++gCalls.devices;
    gCalls.driver = adapter != nullptr ? driver : D3D_DRIVER_TYPE_NULL;
    gCalls.flags = flags;
    gCalls.levels.assign(levels, levels + levelCount);
    *device = nullptr;
    *context = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

bool CountedPipeline(GpuDevice& gpu) {
    ++gCalls.pipelines;
    return CreateTestPipeline(gpu);
}

int RunZuno(std::vector<const char*> args, const StartupHooks& hooks) {
    args.insert(args.begin(), "zuno.exe");
    args.push_back(nullptr);
    return RunStartup(static_cast<int>(args.size() - 1), const_cast<char**>(args.data()), hooks);
}

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        gOutput = new FakeOutput(L"\\\\.\\DISPLAY1");
        gDuplication = new FakeDuplication;
        gDuplication->Observe(); // the test keeps one to read its records
        gOutput->QueueDuplication(gDuplication);
        gDevice = nullptr;
        gPushFrame = false;
        gCalls = StageCalls{};
    }
    void TearDown() override {
        // Start-up must have let go of the output: the test's reference is the last.
        EXPECT_EQ(gOutput->Release(), 0u);
        gDuplication->Unobserve();
        if (gDevice != nullptr) {
            // Likewise the device: only the test's reference is left.
            EXPECT_EQ(gDevice->Release(), 0u);
        }
    }

    // Runs start-up with the given pipeline and, unless told otherwise, the fake output in place
    // of the real one; keeps what was printed in out_.
    int Start(std::vector<const char*> args, bool (*pipeline)(GpuDevice&), bool fakeOutput = true) {
        StartupHooks hooks;
        hooks.outputFound = fakeOutput ? UseFakeOutput : nullptr;
        hooks.createPipeline = pipeline;
        return Start(std::move(args), hooks);
    }

    int Start(std::vector<const char*> args, const StartupHooks& hooks) {
        LogCapture log;
        const int rc = RunZuno(std::move(args), hooks);
        out_ = log.Take();
        return rc;
    }

    FakeLeakGuard guard_;
    TempFolder profile_;
    std::string out_;
    ScopedProfile profileVar_{profile_.path()};
};

} // namespace

TEST_F(Startup, EarlyStageFailuresEndWithTheirExitCodeAndNoLaterStage) {
    struct Case {
        const char* what;
        StartupHooks hooks;
        int exitCode;
        std::string out;
        StageCalls ran; // how often each stage was reached
    };
    StartupHooks noMonitor;
    noMonitor.monitors.getMonitorInfo = NoMonitorInfo;
    noMonitor.createFactory = FactoryWithoutTheMonitor;
    noMonitor.createDevice = RefusedDevice;
    noMonitor.createPipeline = CountedPipeline;
    StartupHooks noOutput = noMonitor;
    noOutput.monitors.getMonitorInfo = GetMonitorInfoW;
    StartupHooks noDevice = noOutput;
    noDevice.createFactory = nullptr; // Wine's own DXGI finds the monitor and its adapter
    noDevice.outputFound = UseFakeOutput;

    StageCalls monitorOnly;
    monitorOnly.monitorInfo = 1;
    StageCalls upToFactory;
    upToFactory.factories = 1;
    StageCalls upToDevice;
    upToDevice.devices = 1;
    const Case cases[] = {
        {"monitor information", noMonitor, 1, "[x] 拿不到光标所在显示器\n", monitorOnly},
        {"no matching output", noOutput, 2,
         kTargetLine + "[x] 找不到显示器 \\\\.\\DISPLAY1 对应的 DXGI output\n", upToFactory},
        {"device", noDevice, 3, kTargetLine + "[x] D3D11CreateDevice 失败 hr=0x887A0004\n",
         upToDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls = StageCalls{};
        EXPECT_EQ(Start({"--once"}, c.hooks), c.exitCode);
        EXPECT_EQ(out_, c.out);
        EXPECT_EQ(gCalls.monitorInfo, c.ran.monitorInfo);
        EXPECT_EQ(gCalls.factories, c.ran.factories);
        EXPECT_EQ(gCalls.devices, c.ran.devices);
        EXPECT_EQ(gCalls.pipelines, 0);
        // Nothing of the output was used: no colour detection, no duplication.
        EXPECT_EQ(gOutput->getDesc1Calls, 0);
        EXPECT_TRUE(gOutput->calls.empty());
    }
    // The device was asked for on the output's own adapter, without flags, 11.1 before 11.0.
    EXPECT_EQ(gCalls.driver, D3D_DRIVER_TYPE_UNKNOWN);
    EXPECT_EQ(gCalls.flags, 0u);
    EXPECT_EQ(gCalls.levels,
              (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}));
    // The guard checks that the fake factory, adapter and outputs are all released; TearDown
    // that start-up let go of the fake output it was handed.
}

TEST_F(Startup, PipelineFailureEndsWithExit4BeforeColourDetection) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's monitor \\\\.\\DISPLAY1";
    }
    const int rc = Start({"--once"}, BrokenPipeline);
    EXPECT_EQ(rc, 4);
    const std::string vsFailed = "[x] VS 编译失败: ";
    ASSERT_EQ(out_.rfind(kTargetLine + vsFailed, 0), 0u) << out_;
    EXPECT_NE(out_.find("lumgrab.hlsl"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("色彩空间"), std::string::npos) << out_;
    EXPECT_EQ(gOutput->getDesc1Calls, 0);
    EXPECT_TRUE(gOutput->calls.empty());
}

TEST_F(Startup, DuplicationRefusedEndsWithExit5AfterTheColourLine) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's monitor \\\\.\\DISPLAY1";
    }
    gOutput->duplicateOutputResult = E_ACCESSDENIED;
    const int rc = Start({}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(out_,
              kTargetLine + kColorLine + "[x] 输出被独占（录屏 / 截图软件占着），关掉它们再试\n");
}

TEST_F(Startup, WinesOwnOutputRefusesDuplicationWithExit5) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's \\\\.\\DISPLAY1 and its E_NOTIMPL duplication";
    }
    // Everything real but the pipeline: Wine's output reports SDR and has no desktop duplication.
    const int rc = Start({"--once"}, TestPipelineWithFrame, false);
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(out_, kTargetLine + kColorLine + "[x] DuplicateOutput 失败 hr=0x80004001\n");
}

TEST_F(Startup, OnceWritesOneShotWithStatisticsAndExits0) {
    gPushFrame = true;
    const int rc = Start({"--once", "--bogus"}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 0) << out_;
    // An SDR output: the classic duplication call, no FP16 request.
    ASSERT_EQ(gOutput->calls.size(), 1u);
    EXPECT_FALSE(gOutput->calls[0].newer);
    const std::wstring folder = profile_.path() + L"\\Pictures\\ZUNO";
    const std::vector<std::wstring> files = ListFolder(folder);
    ASSERT_EQ(files.size(), 1u) << out_;
    EXPECT_NE(out_.find("[+] " + ShotPathToUtf8(folder + L"\\" + files[0]) + "\n"),
              std::string::npos)
        << out_;
    // Statistics of the stored 0x80 grey, asked for without --stats; no hotkey mode.
    EXPECT_NE(out_.find("[i] 统计 均值=128.0 峰值=128/255"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("就绪"), std::string::npos) << out_;
    EXPECT_EQ(gDuplication->releaseFrames, gDuplication->framesAcquired);
}

TEST_F(Startup, OnceWithAFailedShotExits6) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's monitor \\\\.\\DISPLAY1";
    }
    gDuplication->PushResult(E_FAIL);
    const int rc = Start({"--once"}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 6);
    EXPECT_EQ(out_, kTargetLine + kColorLine + "[x] AcquireNextFrame hr=0x80004005\n");
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
}

TEST_F(Startup, ResidentModeShootsOnF9AndEndsWithTheLoop) {
    gPushFrame = true;
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 1, MAKELPARAM(0, VK_F9));
    PostQuitMessage(0);
    const int rc = Start({}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_NE(out_.find(kColorLine + "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(ListFolder(profile_.path() + L"\\Pictures\\ZUNO").size(), 1u) << out_;
    // Without --stats a hotkey shot prints no statistics.
    EXPECT_EQ(out_.find("统计"), std::string::npos) << out_;
    // The loop left COM; start-up entered it. Enter again for the rest of this program.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

TEST_F(Startup, OnceWithHdrSaysAnSdrFrameHasNoOriginal) {
    gPushFrame = true;
    const int rc = Start({"--once", "--hdr"}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_NE(out_.find("[!] 这一帧不是 HDR 帧（fmt=87），没有 HDR 原图可存，只存了 SDR 图\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(ListFolder(profile_.path() + L"\\Pictures\\ZUNO").size(), 1u) << out_;
}
