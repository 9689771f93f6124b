// The start-up sequence in this process under Wine: the real monitor, DXGI output lookup and
// device, with the output's duplication faked and the real tone-mapper compiled by Wine's compiler.
#include "app/Startup.h"
#include "app/ArgumentText.h"
#include "app/WideArguments.h"
#include "app/Options.h"
#include "app/ShotDelay.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/CaptureContext.h"
#include "capture/CaptureOpening.h"
#include "common/ComRelease.h"
#include "display/OutputLookup.h"
#include "output/ShotTestSupport.h"
#include "output/ShotName.h"
#include "support/FakeDxgiFactory.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/ScopedAppData.h"
#include "support/TestDevice.h"
#include "support/WaitUntil.h"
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

// A tone-mapper pixel stage the compiler refuses.
const char kBrokenPixelStage[] = "float4 PSMain() : SV_Target { return undefined_thing; }";

bool RememberOnly(GpuDevice& gpu) {
    RememberDevice(gpu);
    return true;
}

// The real tone-mapper, and a 16x8 BGRA desktop image on the device start-up created.
bool TestPipelineWithFrame(GpuDevice& gpu) {
    RememberDevice(gpu);
    if (gPushFrame) {
        std::vector<std::uint8_t> pixels(16 * 8 * 4, 0x80);
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(gpu.device, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), 64));
        gDuplication->PushFrame(image.get());
    }
    return true;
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

bool CountedPipeline(GpuDevice&) {
    ++gCalls.pipelines;
    return true;
}

// What the cases that reach the real platform take from Wine: the cursor's monitor is
// \\.\DISPLAY1 (when wineName), DXGI has an output for it, and (when device) its adapter gives a
// Direct3D 11 device. A Windows runner may name its monitor otherwise, have no output (no display
// attached) or no device. Empty when that holds, otherwise what differs.
std::string RealDisplayDifference(bool wineName, bool device) {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info) == 0) {
        return "no monitor information for the cursor's monitor";
    }
    if (wineName && std::wstring(info.szDevice) != L"\\\\.\\DISPLAY1") {
        return "the cursor's monitor is not \\\\.\\DISPLAY1";
    }
    CaptureContext ctx;
    GpuDevice gpu;
    std::string differs;
    LogCapture quiet; // the lookup's line when it finds nothing
    if (!FindOutputForMonitor(ctx, info.szDevice, &gpu.adapter)) {
        differs = "DXGI has no output for the cursor's monitor";
    } else if (device) {
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        if (FAILED(D3D11CreateDevice(
                gpu.adapter,
                gpu.adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                nullptr, 0, levels, 2, D3D11_SDK_VERSION, &gpu.device, nullptr, &gpu.context))) {
            differs = "no Direct3D 11 device on the adapter of the cursor's monitor";
        }
    }
    quiet.Take();
    ReleaseContext(ctx);
    ReleaseGpuDevice(gpu);
    return differs;
}

// The reason to skip a case that needs what RealDisplayDifference checks; under Wine a difference
// is a fault of the set-up and fails the test instead.
std::string RealDisplayDiffers(bool wineName, bool device) {
    const std::string differs = RealDisplayDifference(wineName, device);
    if (RunningUnderWine()) {
        EXPECT_EQ(differs, "") << "Wine's display set-up";
        return {};
    }
    return differs;
}

int RunZuno(const std::vector<const char*>& args, const StartupHooks& hooks) {
    return RunStartupWith(args, hooks);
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

    // For a table of runs: checks what the last run left, and starts afresh.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Runs start-up with the given hook on the new device and, unless told otherwise, the fake
    // output in place of the real one; keeps what was printed in out_.
    int Start(std::vector<const char*> args, bool (*deviceMade)(GpuDevice&),
              bool fakeOutput = true) {
        StartupHooks hooks;
        hooks.outputFound = fakeOutput ? UseFakeOutput : nullptr;
        hooks.deviceMade = deviceMade;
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
    noMonitor.deviceMade = CountedPipeline;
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
    // The later cases print the real monitor's name and find its real output.
    const std::string differs = RealDisplayDiffers(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exitCode > 1 && !differs.empty()) {
            GTEST_SKIP() << "from the \"" << c.what << "\" case on: " << differs;
        }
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
    StartupHooks hooks;
    hooks.outputFound = UseFakeOutput;
    hooks.deviceMade = RememberOnly;
    hooks.toneMapPixelStage = {kBrokenPixelStage, sizeof(kBrokenPixelStage) - 1};
    const int rc = Start({"--once"}, hooks);
    EXPECT_EQ(rc, 4);
    const std::string psFailed = "[x] PS 编译失败: ";
    ASSERT_EQ(out_.rfind(kTargetLine + psFailed, 0), 0u) << out_;
    EXPECT_NE(out_.find("zuno.hlsl"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("色彩空间"), std::string::npos) << out_;
    EXPECT_EQ(gOutput->getDesc1Calls, 0);
    EXPECT_TRUE(gOutput->calls.empty());
}

TEST_F(Startup, DuplicationRefusedEndsWithExit5AfterTheColourLine) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's monitor \\\\.\\DISPLAY1";
    }
    struct Case {
        HRESULT result;
        std::string line;
    };
    const Case cases[] = {
        {E_ACCESSDENIED,
         "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次\n"},
        // Wine's one adapter leaves no other GPU to try: no two-GPU hint.
        {DXGI_ERROR_UNSUPPORTED, "[x] 显示器暂时不能复制（DXGI_ERROR_UNSUPPORTED，"
                                 "显示模式可能正在切换），稍后再按一次\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Restart();
        gOutput->duplicateOutputResult = c.result;
        const int rc = Start({}, TestPipelineWithFrame);
        EXPECT_EQ(rc, 5);
        EXPECT_EQ(out_, kTargetLine + kColorLine + c.line);
    }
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
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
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
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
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
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    gPushFrame = true;
    const int rc = Start({"--once", "--hdr"}, TestPipelineWithFrame);
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_NE(out_.find("[!] 这一帧不是 HDR 帧（fmt=87），没有 HDR 原图可存，只存了 SDR 图\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(ListFolder(profile_.path() + L"\\Pictures\\ZUNO").size(), 1u) << out_;
}

namespace {

// A process of no_stdout_child.exe (beside this test), started suspended from exe so that it
// runs under that image name until the end of the test.
class ParkedProcess {
  public:
    explicit ParkedProcess(const std::wstring& exe) {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring command = L"\"" + exe + L"\"";
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                           nullptr, nullptr, &si, &info_) == 0) {
            info_ = {};
        }
    }
    ~ParkedProcess() { End(); }
    ParkedProcess(const ParkedProcess&) = delete;
    ParkedProcess& operator=(const ParkedProcess&) = delete;

    DWORD pid() const { return info_.dwProcessId; }
    // Ends it for good; its pid then belongs to no process.
    void End() {
        if (info_.hProcess != nullptr) {
            TerminateProcess(info_.hProcess, 0);
            WaitForSingleObject(info_.hProcess, 10000);
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
            info_ = {};
        }
    }

  private:
    PROCESS_INFORMATION info_ = {};
};

std::wstring BesideThisTest(const std::wstring& name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + name;
}

void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a test file";
    CloseHandle(file);
}

} // namespace

TEST_F(Startup, LeftOverTemporariesOfEndedProcessesAreRemovedBeforeTheMonitorIsLookedUp) {
    // A running zuno.exe: the child under that name.
    TempFolder bin;
    const std::wstring zunoExe = bin.path() + L"\\zuno.exe";
    ASSERT_NE(CopyFileW(BesideThisTest(L"no_stdout_child.exe").c_str(), zunoExe.c_str(), TRUE), 0);
    ParkedProcess zuno(zunoExe);
    ParkedProcess other(BesideThisTest(L"no_stdout_child.exe")); // a pid reused by another program
    ParkedProcess gone(zunoExe);
    ASSERT_NE(zuno.pid(), 0u);
    ASSERT_NE(other.pid(), 0u);
    ASSERT_NE(gone.pid(), 0u);
    const std::wstring dead = std::to_wstring(gone.pid());
    gone.End();

    const std::wstring folder = profile_.path() + L"\\Pictures\\ZUNO";
    ASSERT_TRUE(CreateDirectoryW((profile_.path() + L"\\Pictures").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring live = std::to_wstring(zuno.pid());
    const std::wstring self = std::to_wstring(GetCurrentProcessId());
    const std::vector<std::wstring> stale = {
        L"~zuno-" + dead + L"-1.tmp", L"~zuno-" + dead + L"-12.tmp",
        L"~zuno-" + std::to_wstring(other.pid()) + L"-1.tmp",
        L"~zuno-" + self + L"-3.tmp", // this process has written nothing yet
    };
    std::vector<std::wstring> kept = {L"~zuno-" + live + L"-1.tmp",
                                      // Only names that look alike.
                                      L"~zuno-" + dead + L"-1.tmp.png", L"~zuno-" + dead + L"-.tmp",
                                      L"~zuno-" + dead + L"-01.tmp", L"~zuno--1.tmp",
                                      L"~zuno-x" + dead + L"-1.tmp", L"zuno-" + dead + L"-1.tmp",
                                      L"~zuno-" + dead + L"-1-2.tmp", L"a_SDR.png"};
    for (const std::wstring& name : stale) {
        Touch(folder + L"\\" + name);
    }
    for (const std::wstring& name : kept) {
        Touch(folder + L"\\" + name);
    }
    // A folder of that name is not a temporary file.
    const std::wstring folderLike = L"~zuno-" + dead + L"-2.tmp";
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + folderLike).c_str(), nullptr));
    kept.push_back(folderLike);

    StartupHooks noMonitor;
    noMonitor.monitors.getMonitorInfo = NoMonitorInfo;
    EXPECT_EQ(Start({"--once"}, noMonitor), 1);
    EXPECT_EQ(out_, "[i] 清理了 4 个残留的临时文件\n[x] 拿不到光标所在显示器\n");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(ListFolder(folder), kept);

    // Nothing left to remove: no line.
    EXPECT_EQ(Start({}, noMonitor), 1);
    EXPECT_EQ(out_, "[x] 拿不到光标所在显示器\n");
    RemoveDirectoryW((folder + L"\\" + folderLike).c_str());
}

TEST_F(Startup, BadOptionValuesEndWithExit8BeforeAnythingStarts) {
    const std::string keyForms =
        "[i] --key 可用：F1 到 F24（F12 "
        "要带修饰键）、PrintScreen、Pause、ScrollLock、Insert、Home、"
        "End、PageUp、"
        "PageDown，或字母 A 到 Z、数字 0 到 9（至少带一个修饰键）；前面可加 Ctrl+、Alt+、Shift+、"
        "Win+，顺序和大小写不限，如 --key F10、--key ctrl+shift+s、--key=Alt+F1\n";
    const std::string peakForms = "[i] --peak 可用：80 到 10000（nits），如 --peak 600\n";
    const std::string whiteForms = "[i] --white 可用：40 到 1000（nits），如 --white 200\n";
    const std::string exposureForms =
        "[i] --exposure 可用：1/16 到 16，小数或分数，如 --exposure 1.5、--exposure 1/2\n";
    const std::string curveForms =
        "[i] --curve 可用：reinhard（默认）、natural，大小写不限，如 --curve natural\n";
    struct Case {
        std::vector<const char*> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--curve", "filmic", "--once"}, "[x] 选项 --curve 的值无效：filmic\n" + curveForms},
        {{"--curve="}, "[x] 选项 --curve 的值无效：（缺少）\n" + curveForms},
        {{"--once", "--key"}, "[x] 选项 --key 的值无效：（缺少）\n" + keyForms},
        {{"--key", "s"}, "[x] 选项 --key 的值无效：s\n" + keyForms},
        {{"--key=F25", "--once"}, "[x] 选项 --key 的值无效：F25\n" + keyForms},
        {{"--key", "Ctrl+Esc"}, "[x] 选项 --key 的值无效：Ctrl+Esc\n" + keyForms},
        {{"--dir="},
         "[x] 选项 --dir 的值无效：（缺少）\n[i] --dir 要一个文件夹路径，如 --dir "
         "D:\\Screenshots\n"},
        {{"--dir", "--once"},
         "[x] 选项 --dir 的值无效：（缺少）\n[i] --dir 要一个文件夹路径，如 --dir "
         "D:\\Screenshots\n"},
        {{"--peak", "20000"}, "[x] 选项 --peak 的值无效：20000\n" + peakForms},
        {{"--peak=600nits"}, "[x] 选项 --peak 的值无效：600nits\n" + peakForms},
        {{"--white", "nan"}, "[x] 选项 --white 的值无效：nan\n" + whiteForms},
        {{"--white"}, "[x] 选项 --white 的值无效：（缺少）\n" + whiteForms},
        {{"--exposure", "inf"}, "[x] 选项 --exposure 的值无效：inf\n" + exposureForms},
        {{"--exposure=1/32"}, "[x] 选项 --exposure 的值无效：1/32\n" + exposureForms},
        // Every bad value is named, then what each of those options takes, once.
        {{"--exposure", "abc", "--peak", "1"},
         "[x] 选项 --exposure 的值无效：abc\n[x] 选项 --peak 的值无效：1\n" + exposureForms +
             peakForms},
        {{"--peak", "5", "--key", "F99", "--peak=6"},
         "[x] 选项 --peak 的值无效：5\n[x] 选项 --key 的值无效：F99\n[x] 选项 --peak "
         "的值无效：6\n" +
             peakForms + keyForms},
        // A later good value does not excuse an earlier bad one.
        {{"--key", "F99", "--key", "F10"}, "[x] 选项 --key 的值无效：F99\n" + keyForms},
        {{"--exposure", "-1/-2"}, "[x] 选项 --exposure 的值无效：-1/-2\n" + exposureForms},
        {{"--key", "F12"},
         "[x] 选项 --key 的值无效：F12（F12 单独按时留给调试器，Windows "
         "不让注册，请加修饰键或换键）\n" +
             keyForms},
        // Ignored arguments are named first, and do not stop the refusal.
        {{"--folow", "--white", "1"},
         "[!] 未知选项 --folow，已忽略（--help 列出全部选项）\n[x] 选项 --white 的值无效：1\n" +
             whiteForms},
    };
    StartupHooks hooks;
    hooks.monitors.getMonitorInfo = NoMonitorInfo;
    hooks.createFactory = FactoryWithoutTheMonitor;
    hooks.createDevice = RefusedDevice;
    hooks.deviceMade = CountedPipeline;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        gCalls = StageCalls{};
        EXPECT_EQ(Start(c.args, hooks), 8);
        EXPECT_EQ(out_, c.out);
        // Not even the monitor was looked for.
        EXPECT_EQ(gCalls.monitorInfo + gCalls.factories + gCalls.devices + gCalls.pipelines, 0);
    }
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
}

TEST_F(Startup, ToneCurveOverridesArePrintedAfterTheColourLine) {
    gPushFrame = true;
    struct Case {
        std::vector<const char*> args;
        const char* line; // the values in use, the detected ones where none was given
    };
    const Case cases[] = {
        {{"--once", "--peak", "600"}, "[i] 指定：峰值=600nits SDR白点=200nits 曝光=1\n"},
        {{"--once", "--white=100", "--exposure", "1/3"},
         "[i] 指定：峰值=1000nits SDR白点=100nits 曝光=0.33333334\n"},
        // Nothing is rounded to whole nits.
        {{"--once", "--peak=600.5", "--white", "203.25"},
         "[i] 指定：峰值=600.5nits SDR白点=203.25nits 曝光=1\n"},
        // A white at or above the peak given: the curve clips, and one line says so.
        {{"--once", "--white", "1000", "--peak", "80"},
         "[i] 指定：峰值=80nits SDR白点=1000nits 曝光=1\n"
         "[!] SDR 白点不低于峰值：高光不再压缩，会直接裁掉\n"},
        {{"--once", "--white", "300", "--peak=300"},
         "[i] 指定：峰值=300nits SDR白点=300nits 曝光=1\n"
         "[!] SDR 白点不低于峰值：高光不再压缩，会直接裁掉\n"},
        {{"--once", "--white", "299", "--peak=300"},
         "[i] 指定：峰值=300nits SDR白点=299nits 曝光=1\n"},
        // An SDR desktop detects no peak: a white alone is no reason to warn there.
        {{"--once", "--white", "1000"}, "[i] 指定：峰值=1000nits SDR白点=1000nits 曝光=1\n"},
        {{"--exposure=2.5", "--once"}, "[i] 指定：峰值=1000nits SDR白点=200nits 曝光=2.5\n"},
        {{"--once"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Restart();
        gPushFrame = true;
        EXPECT_EQ(Start(c.args, TestPipelineWithFrame), 0) << out_;
        // The colour-space line itself is unchanged.
        EXPECT_EQ(out_.rfind(kTargetLine + kColorLine + c.line + "[i] 目标重建 ", 0), 0u) << out_;
    }
}

// Changes the current folder once the output is found, in the middle of start-up.
std::wstring gLaterFolder;
void MoveAwayAndUseFakeOutput(CaptureContext& ctx) {
    SetCurrentDirectoryW(gLaterFolder.c_str());
    UseFakeOutput(ctx);
}

TEST_F(Startup, DirStoresShotsInTheChosenFolderMadeWhenMissing) {
    TempFolder work;
    TempFolder later;
    gLaterFolder = later.path();
    // Long enough that the shot's path passes MAX_PATH.
    std::wstring longTail = L"nested";
    for (int i = 0; i < 12; ++i) {
        longTail += L"\\level_" + std::to_wstring(i) + L"_abcdefghijklmnopqrstuvw";
    }
    struct Case {
        std::string arg;          // the --dir value
        std::wstring folder;      // where the shot must be
        const char* echoedFolder; // how the echo starts, when not the folder itself
    };
    const std::string workUtf8 = ShotPathToUtf8(work.path());
    const Case cases[] = {
        // Relative to the current folder at start-up, not the one the process moves to later.
        {"shots\\game", work.path() + L"\\shots\\game", nullptr},
        {"shots/other/", work.path() + L"\\shots\\other", nullptr},
        {std::string(longTail.begin(), longTail.end()), work.path() + L"\\" + longTail, "\\\\?\\"},
        {workUtf8 + "\\absolute", work.path() + L"\\absolute", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Restart();
        gPushFrame = true;
        StartupHooks hooks;
        hooks.outputFound = MoveAwayAndUseFakeOutput;
        hooks.deviceMade = TestPipelineWithFrame;
        int rc = 0;
        {
            ScopedCurrentDirectory inWork(work.path());
            rc = Start({"--once", "--dir", c.arg.c_str()}, hooks);
        }
        EXPECT_EQ(rc, 0) << out_;
        ASSERT_GT(c.folder.size(), 0u);
        const std::wstring extended = L"\\\\?\\" + c.folder;
        const std::vector<std::wstring> files = ListFolder(extended);
        ASSERT_EQ(files.size(), 1u) << out_;
        const std::wstring shown = c.echoedFolder != nullptr ? extended : c.folder;
        EXPECT_NE(out_.find("[+] " + ShotPathToUtf8(shown + L"\\" + files[0]) + "\n"),
                  std::string::npos)
            << out_;
        EXPECT_TRUE(ListFolder(later.path()).empty());
    }
    // The default folder was not used.
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
}

TEST_F(Startup, HelpAndVersionAnswerAndEndWithExit0BeforeAnythingStarts) {
    StartupHooks hooks;
    hooks.monitors.getMonitorInfo = NoMonitorInfo;
    hooks.createFactory = FactoryWithoutTheMonitor;
    hooks.createDevice = RefusedDevice;
    hooks.deviceMade = CountedPipeline;
    const std::string version = std::string("zuno ") + ZUNO_PROJECT_VERSION + "\n";
    struct Case {
        std::vector<const char*> args;
        bool usage; // else the version
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"/?"}, true},
        {{"--version"}, false},
        // Asking wins over everything else on the line, bad values and unknown words included.
        {{"--once", "--peak", "5", "--folow", "-h"}, true},
        {{"--version", "--key", "F99"}, false},
        {{"--version", "--help"}, true},
    };
    std::string usage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        gCalls = StageCalls{};
        EXPECT_EQ(Start(c.args, hooks), 0);
        EXPECT_EQ(gCalls.monitorInfo + gCalls.factories + gCalls.devices + gCalls.pipelines, 0);
        if (!c.usage) {
            EXPECT_EQ(out_, version);
            continue;
        }
        if (usage.empty()) {
            usage = out_;
        }
        EXPECT_EQ(out_, usage);
    }
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));

    // The usage names every option with an example of its value, and every exit code on a line
    // of its own.
    EXPECT_EQ(usage.rfind("用法：zuno.exe [选项]\n", 0), 0u) << usage;
    for (const char* flag : {"--once", "--stats", "--raw", "--hdr", "--follow", "--help、-h、/?",
                             "--version", "--key", "--dir", "--peak", "--white", "--exposure"}) {
        EXPECT_NE(usage.find(std::string("\n  ") + flag + " "), std::string::npos) << flag;
    }
    for (const char* example : {"如 --key F10", "如 --dir D:\\Screenshots", "如 --peak 600",
                                "如 --white 200", "如 --exposure 1.5"}) {
        EXPECT_NE(usage.find(example), std::string::npos) << example;
    }
    for (int code = 0; code <= 8; ++code) {
        EXPECT_NE(usage.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST_F(Startup, UnknownArgumentsAreNamedOnceEachAndTheRunGoesOn) {
    if (const std::string differs = RealDisplayDiffers(true, false); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    gDuplication->PushResult(E_FAIL);
    EXPECT_EQ(Start({"--folow", "--once", "--hrd", "--Once", "--folow"}, TestPipelineWithFrame), 6);
    EXPECT_EQ(out_, "[!] 未知选项 --folow，已忽略（--help 列出全部选项）\n"
                    "[!] 未知选项 --hrd，已忽略（--help 列出全部选项）\n"
                    "[!] 未知选项 --Once，已忽略（--help 列出全部选项）\n"
                    "[!] 未知选项 --folow，已忽略（--help 列出全部选项）\n" +
                        kTargetLine + kColorLine + "[x] AcquireNextFrame hr=0x80004005\n");
}

TEST_F(Startup, DirThatCannotHoldShotsIsRefusedBeforeAnythingStarts) {
    TempFolder work;
    const std::string workUtf8 = ShotPathToUtf8(work.path());
    {
        const HANDLE file = CreateFileW((work.path() + L"\\taken").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "a file, not a folder", 20, &written, nullptr);
        CloseHandle(file);
    }
    // A drive letter that names no drive here.
    std::string noDrive;
    for (char letter = 'Q'; letter <= 'Y' && noDrive.empty(); ++letter) {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
            noDrive = std::string(1, letter) + ":\\nodrive\\x";
        }
    }
    ASSERT_FALSE(noDrive.empty());
    const std::string notFolder = "（路径上已有同名的文件，不是文件夹）";
    const std::string refusedName =
        "（Windows 不允许的名字：不能含 < > : \" | ? *，也不能是 CON、NUL 这类保留名）";
    struct Case {
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {workUtf8 + "\\taken", notFolder},
        {workUtf8 + "\\taken\\below", notFolder},
        {"taken", notFolder}, // relative to the current folder
        {noDrive, "（没有这个驱动器）"},
        {workUtf8 + "\\bad<name>|x", refusedName},
        {workUtf8 + "\\a?b", refusedName},
        {workUtf8 + "\\star*", refusedName},
        {workUtf8 + "\\say\"hi\"", refusedName},
        {workUtf8 + "\\x:y", refusedName},
        {"CON", refusedName},
        {workUtf8 + "\\con", refusedName},
        {workUtf8 + "\\NUL.txt\\below", refusedName},
        {workUtf8 + "\\lpt1", refusedName},
        {workUtf8 + "\\COM9 ", refusedName},
    };
    StartupHooks hooks;
    hooks.monitors.getMonitorInfo = NoMonitorInfo;
    hooks.createFactory = FactoryWithoutTheMonitor;
    hooks.createDevice = RefusedDevice;
    hooks.deviceMade = CountedPipeline;
    const std::string forms = "[i] --dir 要一个文件夹路径，如 --dir D:\\Screenshots\n";
    ScopedCurrentDirectory inWork(work.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        gCalls = StageCalls{};
        for (const bool joined : {false, true}) {
            const std::string joinedArg = "--dir=" + c.value;
            std::vector<const char*> args = {"--once"};
            if (joined) {
                args.push_back(joinedArg.c_str());
            } else {
                args.push_back("--dir");
                args.push_back(c.value.c_str());
            }
            EXPECT_EQ(Start(args, hooks), 8);
            EXPECT_EQ(out_, "[x] 选项 --dir 的值无效：" + c.value + c.reason + "\n" + forms);
        }
        EXPECT_EQ(gCalls.monitorInfo + gCalls.factories + gCalls.devices + gCalls.pipelines, 0);
    }
    // Nothing was made, in the folder or beside it; the file in the way is untouched.
    EXPECT_EQ(ListFolder(work.path()), std::vector<std::wstring>{L"taken"});
    EXPECT_EQ(ReadFileBytes(work.path() + L"\\taken").size(), 20u);
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));

    // With another bad value, both are named.
    EXPECT_EQ(Start({"--dir", "taken", "--peak", "5"}, hooks), 8);
    EXPECT_EQ(out_, "[x] 选项 --dir 的值无效：taken" + notFolder +
                        "\n[x] 选项 --peak 的值无效：5\n" + forms +
                        "[i] --peak 可用：80 到 10000（nits），如 --peak 600\n");
}

TEST_F(Startup, WhiteAtOrAboveADetectedPeakIsWarnedOnceAfterTheColourLine) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's monitor \\\\.\\DISPLAY1 and its unanswered SDR white";
    }
    const std::string hdrColor =
        "[i] 色彩空间 mode=2（0=SDR 2=PQ 3=scRGB）SDR白点=200nits 峰值=600nits\n";
    struct Case {
        std::vector<const char*> args;
        std::string after; // what follows the colour line
    };
    const Case cases[] = {
        {{"--once", "--white", "600"},
         "[i] 指定：峰值=600nits SDR白点=600nits 曝光=1\n"
         "[!] SDR 白点不低于峰值：高光不再压缩，会直接裁掉\n"},
        {{"--once", "--white", "599.5"}, "[i] 指定：峰值=600nits SDR白点=599.5nits 曝光=1\n"},
        // A given peak replaces the detected one.
        {{"--once", "--white", "800", "--peak", "1000"},
         "[i] 指定：峰值=1000nits SDR白点=800nits 曝光=1\n"},
        // Without --white the user chose no white to warn about.
        {{"--once", "--peak", "150"}, "[i] 指定：峰值=150nits SDR白点=200nits 曝光=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Restart();
        gOutput->desc1.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
        gOutput->desc1.MaxLuminance = 600.0f;
        gDuplication->PushResult(E_FAIL);
        EXPECT_EQ(Start(c.args, TestPipelineWithFrame), 6);
        EXPECT_EQ(out_, kTargetLine + hdrColor + c.after + "[x] AcquireNextFrame hr=0x80004005\n");
    }
}

// Puts a file where the chosen folder is to be made, once start-up has checked it.
std::wstring gBlockedFolder;
void BlockFolderAndUseFakeOutput(CaptureContext& ctx) {
    const HANDLE file = CreateFileW(gBlockedFolder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(file);
    UseFakeOutput(ctx);
}

TEST_F(Startup, ADirThatCannotBeMadeAtTheShotFailsItWithALine) {
    TempFolder work;
    gBlockedFolder = work.path() + L"\\later";
    gPushFrame = true;
    StartupHooks hooks;
    hooks.outputFound = BlockFolderAndUseFakeOutput;
    hooks.deviceMade = TestPipelineWithFrame;
    const std::string dir = ShotPathToUtf8(gBlockedFolder);
    EXPECT_EQ(Start({"--once", "--dir", dir.c_str()}, hooks), 6);
    const std::vector<std::string> lines = Lines(out_);
    ASSERT_FALSE(lines.empty()) << out_;
    const std::string want = "[x] 建不了截图文件夹 " + dir + " hr=0x8007";
    EXPECT_EQ(lines.back().rfind(want, 0), 0u) << out_;
    EXPECT_EQ(out_.find("[+] "), std::string::npos) << out_;
    // Only the file that stood in the way is there.
    EXPECT_EQ(ListFolder(work.path()), std::vector<std::wstring>{L"later"});
    EXPECT_FALSE(IsDirectory(gBlockedFolder));
}

namespace {

std::vector<ShotSound> gSounds;

void RecordSound(ShotSound sound) {
    gSounds.push_back(sound);
}

// A settings file with text in a fresh APPDATA of its own.
class SettingsFileFolder {
  public:
    explicit SettingsFileFolder(const std::string& text) {
        const std::wstring folder = appData_.path() + L"\\ZUNO";
        CreateDirectoryW(folder.c_str(), nullptr);
        HANDLE file = CreateFileW((folder + L"\\zuno.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

  private:
    TempFolder appData_;
    ScopedAppData variable_{appData_.path().c_str()};
};

} // namespace

TEST_F(Startup, ABadSettingsLineEndsWithExit8ButHelpAndVersionStillAnswer) {
    const std::string keyForms = std::string(OptionForms("--key")) + "\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<const char*> args;
        int exitCode;
        std::string out; // all of it; for --help only its start
    };
    const std::vector<Case> cases = {
        {"bad lines, named by number",
         "# ZUNO\nhdr\nfolow\r\nkey = F99\n",
         {"--once"},
         8,
         "[x] zuno.ini 第 3 行无效：folow（没有这个选项，名字的拼写和大小写要和 --help 列的一样）\n"
         "[x] zuno.ini 第 4 行无效：key = F99\n" +
             keyForms},
        {"a bad line even when the command line gives the option",
         "key = F99\n",
         {"--key", "F10"},
         8,
         "[x] zuno.ini 第 1 行无效：key = F99\n" + keyForms},
        {"a delay from the file without --once",
         "\xEF\xBB\xBF"
         "delay = 5\n",
         {},
         8,
         "[x] zuno.ini 第 1 行无效：delay = 5（只能和 --once 一起用）\n" +
             std::string(OptionForms("--delay")) + "\n"},
        {"the last delay of the file is the line named",
         "delay = 5\n\ndelay=7\n",
         {},
         8,
         "[x] zuno.ini 第 3 行无效：delay=7（只能和 --once 一起用）\n" +
             std::string(OptionForms("--delay")) + "\n"},
        {"a delay given on the command line is the command line's",
         "delay = 5\n",
         {"--delay", "6"},
         8,
         "[x] 选项 --delay 的值无效：6（只能和 --once 一起用）\n" +
             std::string(OptionForms("--delay")) + "\n"},
        {"the drive's reason after the file's line",
         "dir = Q:\\x\n",
         {"--once"},
         8,
         "[x] zuno.ini 第 1 行无效：dir = Q:\\x（没有这个驱动器）\n" +
             std::string(OptionForms("--dir")) + "\n"},
        {"the command line's problems in the same run",
         "key = F99\n",
         {"--once", "--bogus", "", "--key", "F12"},
         8,
         "[x] zuno.ini 第 1 行无效：key = F99\n"
         "[!] 未知选项 --bogus，已忽略（--help 列出全部选项）\n"
         "[!] 未知选项 \"\"，已忽略（--help 列出全部选项）\n"
         "[x] 选项 --key 的值无效：F12（F12 单独按时留给调试器，Windows "
         "不让注册，请加修饰键或换键）\n" +
             keyForms},
        {"a UTF-16 file is read",
         std::string("\xFF\xFEk\0e\0y\0=\0F\0\x39\0\x39\0", 16),
         {"--once"},
         8,
         "[x] zuno.ini 第 1 行无效：key=F99\n" + keyForms},
        {"a value of the file refused on the command line",
         "peak = 600\n",
         {"--peak", "5"},
         8,
         "[x] 选项 --peak 的值无效：5\n" + std::string(OptionForms("--peak")) + "\n"},
        {"--help whatever the file holds", "folow\n", {"--help"}, 0, "用法：zuno.exe [选项]\n"},
        {"--version whatever the file holds",
         "folow\n",
         {"--version"},
         0,
         "zuno " ZUNO_PROJECT_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const SettingsFileFolder settings(c.file);
        EXPECT_EQ(Start(c.args, RememberOnly), c.exitCode);
        if (c.exitCode == 0 && c.out.rfind("用法", 0) == 0) {
            EXPECT_EQ(out_.rfind(c.out, 0), 0u) << out_;
        } else {
            EXPECT_EQ(out_, c.out);
        }
        // Nothing was opened.
        EXPECT_TRUE(gOutput->calls.empty());
        EXPECT_EQ(gDevice, nullptr);
    }
}

TEST_F(Startup, ASettingsFileThatCannotBeReadEndsWithExit8NamingIt) {
    TempFolder appData;
    const ScopedAppData variable(appData.path().c_str());
    const std::wstring folder = appData.path() + L"\\ZUNO";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // A folder where the file should be.
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\zuno.ini").c_str(), nullptr));
    const std::string named = ShotPathToUtf8(folder + L"\\zuno.ini");
    EXPECT_EQ(Start({"--once", "--peak", "5"}, RememberOnly), 8);
    EXPECT_EQ(out_, "[x] 设置文件 " + named +
                        " 读不了（是文件夹，或没有读取权限）：改好或删掉它再启动\n"
                        "[x] 选项 --peak 的值无效：5\n" +
                        OptionForms("--peak") + "\n");
    EXPECT_TRUE(gOutput->calls.empty());
    EXPECT_EQ(gDevice, nullptr);
    // --help still answers.
    EXPECT_EQ(Start({"--help"}, RememberOnly), 0);
    EXPECT_EQ(out_.rfind("用法", 0), 0u) << out_;
    RemoveDirectoryW((folder + L"\\zuno.ini").c_str());
}

TEST_F(Startup, TheSettingsFileSetsTheRunAndTheCommandLineOverridesIt) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    TempFolder fromFile;
    TempFolder fromCommandLine;
    const std::string file =
        "# where the shots go\r\nonce\r\ndir = " + ShotPathToUtf8(fromFile.path()) + "\\shots\r\n";
    struct Case {
        std::vector<const char*> args;
        std::wstring folder;
    };
    const std::string other = ShotPathToUtf8(fromCommandLine.path());
    const std::vector<Case> cases = {
        {{}, fromFile.path() + L"\\shots"},
        {{"--dir", other.c_str()}, fromCommandLine.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShotPathToUtf8(c.folder));
        Restart();
        const SettingsFileFolder settings(file);
        gPushFrame = true;
        // The file's "once": one shot and the end, with no hotkey.
        EXPECT_EQ(Start(c.args, TestPipelineWithFrame), 0) << out_;
        EXPECT_EQ(ListFolder(c.folder).size(), 1u) << out_;
        EXPECT_EQ(out_.find("就绪"), std::string::npos) << out_;
    }
    EXPECT_EQ(ListFolder(fromCommandLine.path()).size(), 1u);
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
}

TEST_F(Startup, DelayWaitsBeforeTheShotAndCtrlCDuringItEndsWithExit0AndNoFile) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    const std::wstring folder = profile_.path() + L"\\Pictures\\ZUNO";
    gPushFrame = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Start({"--once", "--delay", "1"}, TestPipelineWithFrame), 0) << out_;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    ASSERT_EQ(ListFolder(folder).size(), 1u) << out_;
    const std::string waitLine = "[i] 1 秒后截图…\n";
    const std::size_t line = out_.find(waitLine);
    ASSERT_NE(line, std::string::npos) << out_;
    EXPECT_EQ(out_.find("秒后截图", line + waitLine.size()), std::string::npos) << out_;
    // Said after the start-up lines, before the shot.
    EXPECT_LT(out_.find(kColorLine), line) << out_;
    EXPECT_LT(line, out_.find("[+] ")) << out_;

    Restart();
    gPushFrame = true;
    // Ctrl+C once the wait is armed, however long start-up takes: until then the handler
    // leaves the event to others.
    bool pressed = false;
    std::thread ctrlC(
        [&pressed] { pressed = WaitUntil([] { return ShotDelayRoutine(CTRL_C_EVENT) == TRUE; }); });
    const int rc = Start({"--once", "--delay=30"}, TestPipelineWithFrame);
    ctrlC.join();
    ASSERT_TRUE(pressed) << "the wait was never armed\n" << out_;
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_EQ(out_, kTargetLine + kColorLine + "[i] 30 秒后截图…\n");
    EXPECT_EQ(ListFolder(folder).size(), 1u); // only the first run's shot
    EXPECT_EQ(gDuplication->framesAcquired, 0);
}

TEST_F(Startup, ByGameStoresTheShotInTheFolderOfTheProgramInFront) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    ASSERT_IN_FOREGROUND(L"Boss Fight");
    TempFolder chosen;
    const std::string dir = ShotPathToUtf8(chosen.path());
    struct Case {
        std::vector<const char*> args;
        std::wstring folder;
    };
    const std::vector<Case> cases = {
        {{"--once", "--by-game"}, profile_.path() + L"\\Pictures\\ZUNO\\app_tests"},
        {{"--once", "--by-game", "--hdr", "--dir", dir.c_str()}, chosen.path() + L"\\app_tests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShotPathToUtf8(c.folder));
        Restart();
        gPushFrame = true;
        EXPECT_EQ(Start(c.args, TestPipelineWithFrame), 0) << out_;
        const std::vector<std::wstring> files = ListFolder(c.folder);
        ASSERT_EQ(files.size(), 1u) << out_;
        EXPECT_EQ(files[0].rfind(L"Boss_Fight_", 0), 0u);
        EXPECT_NE(out_.find("[+] " + ShotPathToUtf8(c.folder + L"\\" + files[0]) + "\n"),
                  std::string::npos)
            << out_;
    }
}

TEST_F(Startup, OnceSoundsTheShutterOrTheErrorUnlessQuiet) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    struct Case {
        std::vector<const char*> args;
        bool frame;
        std::vector<ShotSound> sounds;
    };
    const std::vector<Case> cases = {
        {{"--once"}, true, {ShotSound::Shutter}},
        {{"--once", "--quiet"}, true, {}},
        {{"--once"}, false, {ShotSound::Error}},
        {{"--once", "--quiet"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " args, frame " << c.frame);
        Restart();
        gSounds.clear();
        if (c.frame) {
            gPushFrame = true;
        } else {
            gDuplication->PushResult(E_FAIL);
        }
        StartupHooks hooks;
        hooks.outputFound = UseFakeOutput;
        hooks.deviceMade = TestPipelineWithFrame;
        hooks.playSound = RecordSound;
        EXPECT_EQ(Start(c.args, hooks), c.frame ? 0 : 6) << out_;
        EXPECT_EQ(gSounds, c.sounds);
    }
}

namespace {

void ThrowOnShutter(ShotSound sound) {
    if (sound == ShotSound::Shutter) {
        throw std::bad_alloc();
    }
}

} // namespace

TEST_F(Startup, AnExceptionInTheOnceShotFailsItWithALineAndExit6) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    gPushFrame = true;
    StartupHooks hooks;
    hooks.outputFound = UseFakeOutput;
    hooks.deviceMade = TestPipelineWithFrame;
    hooks.playSound = ThrowOnShutter;
    EXPECT_EQ(Start({"--once"}, hooks), 6) << out_;
    const std::string line = "[x] 截图中途出错（内存不足），没有完成\n";
    ASSERT_GE(out_.size(), line.size()) << out_;
    EXPECT_EQ(out_.substr(out_.size() - line.size()), line) << out_;
}

TEST_F(Startup, DirTakesEveryCharacterAsTyped) {
    if (const std::string differs = RealDisplayDiffers(false, true); !differs.empty()) {
        GTEST_SKIP() << differs;
    }
    TempFolder root;
    // Full-width S, CJK, an emoji and a combining acute, beside the folder best-fit would name.
    const std::wstring folder = root.path() + L"\\\xFF33hots \x622A\x56FE \xD83D\xDE00 e\x0301";
    ASSERT_TRUE(CreateDirectoryW((root.path() + L"\\Shots").c_str(), nullptr));
    gPushFrame = true;
    const std::string typed = ShotPathToUtf8(folder);
    EXPECT_EQ(Start({"--once", "--dir", typed.c_str()}, TestPipelineWithFrame), 0) << out_;
    EXPECT_EQ(ListFolder(folder).size(), 1u) << out_;
    EXPECT_TRUE(ListFolder(root.path() + L"\\Shots").empty());
    EXPECT_NE(out_.find("[+] " + typed + "\\"), std::string::npos) << out_;
}

TEST_F(Startup, ByGameAlsoRemovesLeftOverTemporariesInTheProgramsFolders) {
    const std::wstring folder = profile_.path() + L"\\Pictures\\ZUNO";
    ASSERT_TRUE(CreateDirectoryW((profile_.path() + L"\\Pictures").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\eldenring").c_str(), nullptr));
    // This very process has written nothing yet: its temporary files are left over.
    const std::wstring temp = L"~zuno-" + std::to_wstring(GetCurrentProcessId()) + L"-3.tmp";
    const std::wstring inGame = folder + L"\\eldenring\\" + temp;
    HANDLE file = CreateFileW(inGame.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    StartupHooks noMonitor;
    noMonitor.monitors.getMonitorInfo = NoMonitorInfo;
    // Without --by-game the programs' folders are not looked into.
    EXPECT_EQ(Start({"--once"}, noMonitor), 1);
    EXPECT_EQ(out_, "[x] 拿不到光标所在显示器\n");
    EXPECT_EQ(ListFolder(folder + L"\\eldenring"), std::vector<std::wstring>{temp});
    EXPECT_EQ(Start({"--once", "--by-game"}, noMonitor), 1);
    EXPECT_EQ(out_, "[i] 清理了 1 个残留的临时文件\n[x] 拿不到光标所在显示器\n");
    EXPECT_TRUE(ListFolder(folder + L"\\eldenring").empty());
}
