// --follow through the whole start-up and hotkey loop under Wine: a pretend desk of three
// monitors, A and B on one adapter and C on a second, fake DXGI factories that list them, and
// Wine's real devices, one per adapter asked for.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/ShotTestSupport.h"
#include "support/FakeDesk.h"
#include "support/FakeDxgiFactory.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"

namespace {

constexpr int kA = 0;
constexpr int kB = 1;
constexpr int kC = 2;
const wchar_t* const kNames[3] = {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY3"};

const std::string kTargetA = "[i] 目标显示器 \\\\.\\DISPLAY1";
const std::string kTargetB = "[i] 目标显示器 \\\\.\\DISPLAY2";
const std::string kTargetC = "[i] 目标显示器 \\\\.\\DISPLAY3";
const std::string kSdrColour =
    "[i] 色彩空间 mode=0（0=SDR 2=PQ 3=scRGB）SDR白点=200nits 峰值=1000nits";
const std::string kPqColour =
    "[i] 色彩空间 mode=2（0=SDR 2=PQ 3=scRGB）SDR白点=240nits 峰值=600nits";
const std::string kScRgbColour =
    "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=240nits 峰值=1500nits";
const std::string kReady = "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。";

// One pretend monitor: its output, the duplication its output hands out first, the adapter that
// drives it, and its desktop image (each monitor has its own size).
struct Monitor {
    FakeOutput* output = nullptr;   // the test's reference
    FakeDuplication* dup = nullptr; // queued in output; observed
    LONG adapter = 1;               // the LUID's low part
    bool plugged = true;
    UINT width = 16;
    UINT height = 8;
};

// What the platform stand-ins answer from and record.
struct Desk {
    std::array<Monitor, 3> monitors;
    int factories = 0;
    std::vector<ID3D11Device*> devices; // one extra reference each, to see they are released
    std::vector<LONG> deviceAdapters;   // the adapter each device was asked for
};
Desk* gSystem = nullptr;

// A new factory over what is plugged in now, as CreateDXGIFactory1 would make.
HRESULT DeskFactory(REFIID riid, void** factory) {
    ++gSystem->factories;
    auto* fake = new FakeFactory;
    for (LONG id = 1; id <= 2; ++id) {
        auto* adapter = new FakeAdapter;
        adapter->luid.LowPart = static_cast<DWORD>(id);
        for (Monitor& m : gSystem->monitors) {
            if (m.plugged && m.adapter == id) {
                m.output->AddRef();
                adapter->AddOutput(m.output);
            }
        }
        fake->AddAdapter(adapter);
    }
    const HRESULT hr = fake->QueryInterface(riid, factory);
    fake->Release();
    return hr;
}

// Wine's device, whichever fake adapter is asked for; records the adapter.
HRESULT WINAPI DeviceOnAnyAdapter(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE,
                                  UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                  UINT sdk, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                  ID3D11DeviceContext** context) {
    DXGI_ADAPTER_DESC desc = {};
    if (adapter == nullptr || driver != D3D_DRIVER_TYPE_UNKNOWN ||
        FAILED(adapter->GetDesc(&desc))) {
        return E_INVALIDARG;
    }
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels,
                                         levelCount, sdk, device, level, context);
    if (SUCCEEDED(hr)) {
        (*device)->AddRef();
        gSystem->devices.push_back(*device);
        gSystem->deviceAdapters.push_back(static_cast<LONG>(desc.AdapterLuid.LowPart));
    }
    return hr;
}

// The pass-through pipeline; every monitor of the device's adapter gets its desktop image, made
// on this device, as its duplication's first frame: grey BGRA8 on SDR, half floats of 1.0 on HDR.
bool PipelineWithDesktops(GpuDevice& gpu) {
    DXGI_ADAPTER_DESC1 desc = {};
    if (gpu.adapter == nullptr || FAILED(gpu.adapter->GetDesc1(&desc))) {
        return false;
    }
    for (Monitor& m : gSystem->monitors) {
        if (m.adapter != static_cast<LONG>(desc.AdapterLuid.LowPart)) {
            continue;
        }
        const bool hdr = m.output->desc1.ColorSpace != DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
        const UINT bpp = hdr ? 8 : 4;
        std::vector<std::uint16_t> pixels(m.width * m.height * bpp / 2, hdr ? 0x3C00 : 0x8080);
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(gpu.device, m.width, m.height,
                              hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM,
                              pixels.data(), m.width * bpp));
        if (!image) {
            return false;
        }
        m.dup->PushFrame(image.get());
    }
    return CreateTestPipeline(gpu);
}

// What a shot's name says after its time: "SDR", "HDR", "SDR raw" or "HDR PQ", numbered or
// not; empty for a name of another form.
std::string KindOf(std::wstring name) {
    name = name.substr(name.find_last_of(L'\\') + 1);
    auto take = [&name](const std::wstring& end) {
        if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end)) {
            return false;
        }
        name.resize(name.size() - end.size());
        return true;
    };
    if (!take(L".png")) {
        return {};
    }
    const bool pq = take(L"_PQ");
    const std::size_t last = name.find_last_not_of(L"0123456789");
    if (last != std::wstring::npos && last + 1 < name.size() && name[last] == L'_') {
        name.resize(last);
    }
    const bool raw = take(L"_raw");
    const std::string kind = take(L"_HDR") ? "HDR" : take(L"_SDR") ? "SDR" : "";
    if (kind.empty()) {
        return {};
    }
    return kind + (raw ? " raw" : "") + (pq ? " PQ" : "");
}

std::wstring Wide(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return wide;
}

class Follow : public ::testing::Test {
  protected:
    void SetUp() override {
        gSystem = &system_;
        const UINT sizes[3][2] = {{16, 8}, {24, 8}, {8, 16}};
        for (int i = 0; i < 3; ++i) {
            Monitor& m = system_.monitors[i];
            m.output = new FakeOutput(kNames[i]);
            m.dup = new FakeDuplication;
            m.dup->Observe();
            m.output->QueueDuplication(m.dup);
            m.adapter = i == kC ? 2 : 1;
            m.width = sizes[i][0];
            m.height = sizes[i][1];
            desk_.AddMonitor(kNames[i]);
        }
        // B runs in HDR10.
        Hdr(kB, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f);
        desk_.cursor = kA; // start-up takes A
        SetSdrWhiteQueryForTesting([](const wchar_t*) { return 240.0f; });
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    }
    void TearDown() override {
        SetSdrWhiteQueryForTesting({});
        for (Monitor& m : system_.monitors) {
            // The run let go of every output: the test's reference is the last.
            EXPECT_EQ(m.output->Release(), 0u);
            m.dup->Unobserve();
        }
        for (ID3D11Device* device : system_.devices) {
            EXPECT_EQ(device->Release(), 0u);
        }
        gSystem = nullptr;
    }

    void Hdr(int monitor, DXGI_COLOR_SPACE_TYPE space, float peak) {
        system_.monitors[monitor].output->desc1.ColorSpace = space;
        system_.monitors[monitor].output->desc1.MaxLuminance = peak;
    }

    // Starts the tool with these options and one hotkey press for each entry of foregrounds
    // (where the foreground window is at that press), then ends the loop. Keeps the lines.
    int Run(std::vector<const char*> args, std::vector<int> foregrounds) {
        for (std::size_t i = 0; i < foregrounds.size(); ++i) {
            PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 1, MAKELPARAM(0, VK_F9));
        }
        PostQuitMessage(0);
        desk_.foregrounds.assign(foregrounds.begin(), foregrounds.end());
        StartupHooks hooks;
        hooks.createFactory = DeskFactory;
        hooks.createDevice = DeviceOnAnyAdapter;
        hooks.createPipeline = PipelineWithDesktops;
        hooks.monitors = desk_.Api();
        args.insert(args.begin(), "zuno.exe");
        args.push_back(nullptr);
        LogCapture log;
        const int rc =
            RunStartup(static_cast<int>(args.size() - 1), const_cast<char**>(args.data()), hooks);
        lines_ = Lines(log.Take());
        // The loop left COM; start-up entered it. Enter again for the rest of this program.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return rc;
    }

    // The stored shots' sizes, in the order of their names' endings given.
    std::vector<std::wstring> Shots() const { return ListFolder(Folder()); }
    std::wstring Folder() const { return profile_.path() + L"\\Pictures\\ZUNO"; }

    // Checks lines_ against expected, where an entry "[+] *KIND" stands for a written shot whose
    // name is of that kind (KindOf).
    void ExpectLines(const std::vector<std::string>& expected) {
        ASSERT_EQ(lines_.size(), expected.size()) << Joined();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].rfind("[+] *", 0) == 0) {
                EXPECT_EQ(lines_[i].rfind("[+] ", 0), 0u) << i << "\n" << Joined();
                EXPECT_EQ(KindOf(Wide(lines_[i])), expected[i].substr(5)) << i << "\n" << Joined();
            } else {
                EXPECT_EQ(lines_[i], expected[i]) << i << "\n" << Joined();
            }
        }
    }

    std::string Joined() const {
        std::string all;
        for (const std::string& line : lines_) {
            all += line + "\n";
        }
        return all;
    }

    // The size of every stored PNG of this kind (KindOf), in the order of their names.
    std::vector<std::pair<UINT, UINT>> SizesOf(const std::string& kind) const {
        std::vector<std::pair<UINT, UINT>> sizes;
        for (const std::wstring& name : Shots()) {
            if (KindOf(name) == kind) {
                const DecodedPng png = DecodePng(Folder() + L"\\" + name);
                sizes.emplace_back(png.width, png.height);
            }
        }
        return sizes;
    }

    FakeLeakGuard guard_;
    TempFolder profile_;
    ScopedProfile profileVar_{profile_.path()};
    Desk system_;
    FakeDesk desk_;
    std::vector<std::string> lines_;
};

using Sizes = std::vector<std::pair<UINT, UINT>>;

} // namespace

TEST_F(Follow, EachPressCapturesTheForegroundMonitorAndGoingBackOpensNothing) {
    const int rc = Run({"--follow"}, {kA, kB, kB, kA});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        // Press 1 on the start monitor: no line about monitors.
        "[i] 目标重建 16x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
        // Press 2 on B: its target line, its colour line (HDR10 differs), its own frame group;
        // the name is tagged HDR.
        kTargetB,
        kPqColour,
        "[i] 目标重建 24x8 fmt=10 mode=2 white=240nits peak=600nits",
        "[+] *HDR",
        // Press 3 on B again: nothing about monitors.
        "[+] *HDR",
        // Press 4 back on A: its lines again, but its frame group is still there.
        kTargetA,
        kSdrColour,
        "[+] *SDR",
    });
    // Each shot shows its own monitor's desktop.
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{16, 8}, {16, 8}}));
    EXPECT_EQ(SizesOf("HDR"), (Sizes{{24, 8}, {24, 8}}));
    // B was looked up once and shares A's adapter and device; each output duplicated once,
    // B with FP16 frames; C never touched.
    EXPECT_EQ(system_.factories, 2);
    EXPECT_EQ(system_.devices.size(), 1u);
    const Monitor& a = system_.monitors[kA];
    const Monitor& b = system_.monitors[kB];
    ASSERT_EQ(a.output->calls.size(), 1u);
    ASSERT_EQ(b.output->calls.size(), 1u);
    EXPECT_TRUE(b.output->calls[0].newer);
    EXPECT_EQ(b.output->calls[0].device, a.output->calls[0].device);
    EXPECT_TRUE(system_.monitors[kC].output->calls.empty());
    EXPECT_EQ(a.dup->releaseFrames, a.dup->framesAcquired);
    EXPECT_EQ(b.dup->releaseFrames, b.dup->framesAcquired);
}

TEST_F(Follow, MonitorOnASecondAdapterGetsItsOwnDeviceWithBothPipelines) {
    Hdr(kC, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 1500.0f);
    const int rc = Run({"--follow", "--hdr"}, {kA, kC});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        "[i] 目标重建 16x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
        // --hdr follows the monitor: A's 8-bit frame has no original, C's FP16 frame has.
        "[!] 这一帧不是 HDR 帧（fmt=87），没有 HDR 原图可存，只存了 SDR 图",
        kTargetC,
        kScRgbColour,
        "[i] 目标重建 8x16 fmt=10 mode=3 white=240nits peak=1500nits",
        "[+] *HDR",
        "[+] *HDR PQ",
    });
    // A device for each adapter, C's duplication made on the second one.
    ASSERT_EQ(system_.devices.size(), 2u);
    EXPECT_EQ(system_.deviceAdapters, (std::vector<LONG>{1, 2}));
    const Monitor& c = system_.monitors[kC];
    ASSERT_EQ(c.output->calls.size(), 1u);
    EXPECT_EQ(c.output->calls[0].device, system_.devices[1]);
    EXPECT_EQ(SizesOf("HDR"), (Sizes{{8, 16}}));
    // The second device has the HDR original's encoder too: its PQ file holds light, where a
    // draw without the encoder would leave the target black.
    std::wstring original;
    for (const std::wstring& name : Shots()) {
        if (KindOf(name) == "HDR PQ") {
            original = Folder() + L"\\" + name;
        }
    }
    const DecodedPng png = DecodePng(original);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 8u);
    EXPECT_NE(png.bgra[0] | png.bgra[1] | png.bgra[2], 0);
}

TEST_F(Follow, NoForegroundWindowFollowsTheCursor) {
    desk_.cursors = {kA, kC}; // start-up on A, the press on C
    const int rc = Run({"--follow"}, {-1});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        // C is SDR like A: its colour line would say nothing new.
        kTargetC,
        "[i] 目标重建 8x16 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{8, 16}}));
    EXPECT_EQ(desk_.windowQueries, 0);
}

TEST_F(Follow, WithoutFollowTheStartMonitorStaysWhateverIsInFront) {
    const int rc = Run({}, {kB, kC});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        "[i] 目标重建 16x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
        "[+] *SDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{16, 8}, {16, 8}}));
    EXPECT_EQ(system_.factories, 1);
    EXPECT_EQ(system_.devices.size(), 1u);
    EXPECT_TRUE(system_.monitors[kB].output->calls.empty());
    EXPECT_TRUE(system_.monitors[kC].output->calls.empty());
    EXPECT_EQ(desk_.foregroundCalls, 0);
}

TEST_F(Follow, RawFollowsTheMonitor) {
    const int rc = Run({"--follow", "--raw"}, {kA, kB, kA});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        "[i] 目标重建 16x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR raw",
        // B's HDR desktop refuses the raw shot; A takes it again at the next press.
        kTargetB,
        kPqColour,
        "[i] 目标重建 24x8 fmt=10 mode=2 white=240nits peak=600nits",
        "[!] raw 模式只支持 BGRA8 帧，当前 fmt=10",
        kTargetA,
        kSdrColour,
        "[+] *SDR raw",
    });
}

TEST_F(Follow, MonitorNotFoundOrNotDuplicatedFailsThatShotAndTheNextPressTriesAgain) {
    Hdr(kB, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, 0.0f);
    Monitor& b = system_.monitors[kB];
    b.plugged = false;
    // Plugged in before the second press, but another program holds its duplication then.
    b.output->QueueDuplicateOutputResult(E_ACCESSDENIED);
    desk_.onForegroundQuery = [&b](int press) { b.plugged = press >= 1; };
    const int rc = Run({"--follow"}, {kB, kB, kB});
    EXPECT_EQ(rc, 0);
    ExpectLines({
        kTargetA,
        kSdrColour,
        kReady,
        kTargetB,
        "[x] 找不到显示器 \\\\.\\DISPLAY2 对应的 DXGI output",
        "[x] 输出被独占（录屏 / 截图软件占着），关掉它们再试",
        "[i] 目标重建 24x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{24, 8}}));
    EXPECT_EQ(b.output->calls.size(), 2u);
    EXPECT_EQ(system_.devices.size(), 1u);
}
