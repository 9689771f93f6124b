// --follow through the whole start-up and hotkey loop under Wine: a pretend desk of three
// monitors, A and B on one adapter and C on a second, a fake display system whose factories list
// them as DXGI does, and Wine's real devices, one per adapter asked for.
#include "app/Startup.h"
#include "app/WideArguments.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/ShotTestSupport.h"
#include "support/FakeDesk.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeDxgiFactory.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "tonemap/ToneMapPipeline.h"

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
// The first frame groups of A (SDR) and B (HDR10).
const std::string kRebuiltA = "[i] 目标重建 16x8 fmt=87 mode=0 white=200nits peak=1000nits";
const std::string kRebuiltB = "[i] 目标重建 24x8 fmt=10 mode=2 white=240nits peak=600nits";

// What the platform stand-ins answer from and record. Each monitor has its own desktop size.
struct Desk {
    FakeDisplaySystem* display = nullptr;
    std::array<int, 3> adapterOf = {0, 0, 1}; // which adapter drives each monitor now
    std::array<std::array<UINT, 2>, 3> sizes = {{{16, 8}, {24, 8}, {8, 16}}};
    std::array<std::vector<FakeDuplication*>, 3> dups; // observed, in the order made
    std::vector<ID3D11Device*> devices; // one extra reference each, to see they are released
    std::vector<LONG> deviceAdapters;   // the adapter LUID each device was asked for
    std::vector<FakeAdapter*> adapters; // the adapter object each device was made on
};
Desk* gSystem = nullptr;

HRESULT DeskFactory(REFIID riid, void** factory) {
    return gSystem->display->CreateFactory(riid, factory);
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
        gSystem->adapters.push_back(
            static_cast<FakeAdapter*>(static_cast<IDXGIAdapter1*>(adapter)));
    }
    return hr;
}

// A duplication for monitor's next opening, whose first frame is its desktop made on device:
// grey BGRA8 in SDR, half floats of 1.0 in the HDR modes.
bool QueueDesktop(int monitor, ID3D11Device* device) {
    FakeOutput& model = gSystem->display->Monitor(monitor);
    const bool hdr = model.desc1.ColorSpace != DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    const UINT w = gSystem->sizes[monitor][0];
    const UINT h = gSystem->sizes[monitor][1];
    const UINT bpp = hdr ? 8 : 4;
    std::vector<std::uint16_t> pixels(w * h * bpp / 2, hdr ? 0x3C00 : 0x8080);
    ComTemp<ID3D11Texture2D> image(CreateTestTexture(
        device, w, h, hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM,
        pixels.data(), w * bpp));
    if (!image) {
        return false;
    }
    auto* dup = new FakeDuplication;
    dup->Observe();
    dup->PushFrame(image.get());
    model.QueueDuplication(dup);
    gSystem->dups[monitor].push_back(dup);
    return true;
}

// The real tone-mapper; every monitor of the device's adapter gets a desktop on it.
bool PipelineWithDesktops(GpuDevice& gpu) {
    DXGI_ADAPTER_DESC1 desc = {};
    if (gpu.adapter == nullptr || FAILED(gpu.adapter->GetDesc1(&desc))) {
        return false;
    }
    for (int m = 0; m < 3; ++m) {
        const LUID luid = FakeDisplaySystem::AdapterLuid(gSystem->adapterOf[m]);
        if (luid.LowPart == desc.AdapterLuid.LowPart && !QueueDesktop(m, gpu.device)) {
            return false;
        }
    }
    return true;
}

// Checks at its end that the run let go of every device: the test's reference is the last.
// It ends after the display system, whose queued duplications hold desktops made on them.
struct DevicesReleased {
    std::vector<ID3D11Device*>* devices;
    ~DevicesReleased() {
        for (ID3D11Device* device : *devices) {
            EXPECT_EQ(device->Release(), 0u);
        }
    }
};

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
        system_.display = &display_;
        display_.AddMonitor(kNames[kB], 0);
        display_.AddMonitor(kNames[kC], display_.AddAdapter());
        for (const wchar_t* name : kNames) {
            desk_.AddMonitor(name);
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
        for (auto& dups : system_.dups) {
            for (FakeDuplication* dup : dups) {
                EXPECT_EQ(dup->releaseFrames, dup->framesAcquired);
                dup->Unobserve();
            }
        }
        gSystem = nullptr;
    }

    void Hdr(int monitor, DXGI_COLOR_SPACE_TYPE space, float peak) {
        display_.SetMode(monitor, space, peak);
    }

    FakeOutput& Model(int monitor) { return display_.Monitor(monitor); }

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
        hooks.deviceMade = PipelineWithDesktops;
        hooks.displayConfig = display_.DisplayConfig();
        hooks.monitors = desk_.Api();
        LogCapture log;
        const int rc = RunStartupWith(args, hooks);
        lines_ = Lines(log.Take());
        // The loop left COM; start-up entered it. Enter again for the rest of this program.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return rc;
    }

    // The stored shots' sizes, in the order of their names' endings given.
    std::vector<std::wstring> Shots() const { return ListFolder(Folder()); }
    std::wstring Folder() const { return profile_.path() + L"\\Pictures\\ZUNO"; }

    // Checks lines_ against start-up's lines on A, then expected, where an entry "[+] *KIND"
    // stands for a written shot whose name is of that kind (KindOf). Shots are written in the
    // background: the writers' lines keep the order of the presses, but not their place among the
    // lines of the presses that follow, so the two are compared apart.
    void ExpectLinesAfterStart(std::vector<std::string> expected) {
        expected.insert(expected.begin(), {kTargetA, kSdrColour, kReady});
        const auto writers = [](const std::string& line) {
            return line.rfind("[+] ", 0) == 0 || line.rfind("[!] 这一帧不是 HDR 帧", 0) == 0;
        };
        std::vector<std::string> pressLines;
        std::vector<std::string> writerLines;
        for (const std::string& line : expected) {
            (writers(line) ? writerLines : pressLines).push_back(line);
        }
        std::vector<std::string> seenPressLines;
        std::vector<std::string> seenWriterLines;
        for (const std::string& line : lines_) {
            if (line.rfind("[+] ", 0) == 0) {
                seenWriterLines.push_back("[+] *" + KindOf(Wide(line)));
            } else if (writers(line)) {
                seenWriterLines.push_back(line);
            } else if (line.rfind("[i] 正在保存剩余", 0) != 0) { // when shots were still queued
                seenPressLines.push_back(line);
            }
        }
        EXPECT_EQ(seenPressLines, pressLines) << Joined();
        EXPECT_EQ(seenWriterLines, writerLines) << Joined();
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
    DevicesReleased devicesReleased_{&system_.devices};
    FakeDisplaySystem display_;
    FakeDesk desk_;
    std::vector<std::string> lines_;
};

using Sizes = std::vector<std::pair<UINT, UINT>>;

} // namespace

TEST_F(Follow, EachPressCapturesTheForegroundMonitorAndGoingBackOpensNothing) {
    const int rc = Run({"--follow"}, {kA, kB, kB, kA});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        // Press 1 on the start monitor: no line about monitors.
        kRebuiltA,
        "[+] *SDR",
        // Press 2 on B: its target line, its colour line (HDR10 differs), its own frame group;
        // the name is tagged HDR.
        kTargetB,
        kPqColour,
        kRebuiltB,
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
    EXPECT_EQ(display_.factoriesMade, 2);
    EXPECT_EQ(system_.devices.size(), 1u);
    ASSERT_EQ(Model(kA).calls.size(), 1u);
    ASSERT_EQ(Model(kB).calls.size(), 1u);
    EXPECT_TRUE(Model(kB).calls[0].newer);
    EXPECT_EQ(Model(kB).calls[0].device, Model(kA).calls[0].device);
    EXPECT_TRUE(Model(kC).calls.empty());
}

TEST_F(Follow, AColourChangeSeenByTheLastMonitorsShotIsWhatTheNextMonitorIsComparedWith) {
    desk_.onForegroundQuery = [this](int press) {
        if (press == 2) {
            // Win+Alt+B on A: HDR10 with B's values; A's own shot finds it after the loss.
            system_.dups[kA].back()->PushResult(DXGI_ERROR_ACCESS_LOST);
            Hdr(kA, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f);
            ASSERT_TRUE(QueueDesktop(kA, system_.devices[0]));
        }
    };
    const int rc = Run({"--follow"}, {kB, kA, kA, kB});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kTargetB,
        kPqColour,
        kRebuiltB,
        "[+] *HDR",
        kTargetA,
        kSdrColour,
        kRebuiltA,
        "[+] *SDR",
        "[!] ACCESS_LOST，重建 duplication",
        kPqColour,
        "[i] 目标重建 16x8 fmt=10 mode=2 white=240nits peak=600nits",
        "[+] *HDR",
        // Back on B: A's last line already says what B's would.
        kTargetB,
        "[+] *HDR",
    });
}

TEST_F(Follow, MonitorOnASecondAdapterGetsItsOwnDeviceWithBothPipelines) {
    Hdr(kC, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 1500.0f);
    const int rc = Run({"--follow", "--hdr"}, {kA, kC});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kRebuiltA,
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
    ASSERT_EQ(Model(kC).calls.size(), 1u);
    EXPECT_EQ(Model(kC).calls[0].device, system_.devices[1]);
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
    ExpectLinesAfterStart({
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
    ExpectLinesAfterStart({
        kRebuiltA,
        "[+] *SDR",
        "[+] *SDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{16, 8}, {16, 8}}));
    EXPECT_EQ(display_.factoriesMade, 1);
    EXPECT_EQ(system_.devices.size(), 1u);
    EXPECT_TRUE(Model(kB).calls.empty());
    EXPECT_TRUE(Model(kC).calls.empty());
    EXPECT_EQ(desk_.foregroundCalls, 0);
}

TEST_F(Follow, RawFollowsTheMonitor) {
    const int rc = Run({"--follow", "--raw"}, {kA, kB, kA});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kRebuiltA,
        "[+] *SDR raw",
        // B's HDR desktop refuses the raw shot; A takes it again at the next press.
        kTargetB,
        kPqColour,
        kRebuiltB,
        "[!] raw 模式只支持 BGRA8 帧，当前 fmt=10",
        kTargetA,
        kSdrColour,
        "[+] *SDR raw",
    });
}

TEST_F(Follow, MonitorNotFoundOrNotDuplicatedFailsThatShotAndTheNextPressTriesAgain) {
    Hdr(kB, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, 0.0f);
    display_.Unplug(kB);
    // Plugged in before the second press, but another program holds its duplication then.
    Model(kB).QueueDuplicateOutputResult(E_ACCESSDENIED);
    desk_.onForegroundQuery = [this](int press) {
        if (press == 1) {
            display_.PlugIn(kB);
        }
    };
    const int rc = Run({"--follow"}, {kB, kB, kB});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kTargetB,
        "[x] 找不到显示器 \\\\.\\DISPLAY2 对应的 DXGI output",
        "[x] 当前桌面不允许截取（UAC 提示 / 锁屏 / 安全桌面），回到桌面后再按一次",
        "[i] 目标重建 24x8 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{24, 8}}));
    EXPECT_EQ(Model(kB).calls.size(), 2u);
    EXPECT_EQ(system_.devices.size(), 1u);
    // Start-up's lookup and one for each press: the capture the second press could not
    // duplicate is kept, but not the factory it was found through, so the third press looks B
    // up afresh.
    EXPECT_EQ(display_.factoriesMade, 4);
}

TEST_F(Follow, UnpluggedMonitorLosesItsCaptureAndIsFoundAgainWhenBack) {
    desk_.onForegroundQuery = [this](int press) {
        if (press == 2) {
            // B's duplication reports the loss at the next acquisition; B is gone.
            system_.dups[kB].back()->PushResult(DXGI_ERROR_ACCESS_LOST);
            display_.Unplug(kB);
        } else if (press == 3) {
            display_.PlugIn(kB);
            ASSERT_TRUE(QueueDesktop(kB, system_.devices[0]));
        }
    };
    const int rc = Run({"--follow"}, {kA, kB, kB, kB, kA});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kRebuiltA,
        "[+] *SDR",
        kTargetB,
        kPqColour,
        kRebuiltB,
        "[+] *HDR",
        // Unplugged: the shot fails, the tool goes on.
        "[!] ACCESS_LOST，重建 duplication",
        "[x] 找不到显示器 \\\\.\\DISPLAY2 对应的 DXGI output",
        // Back: found again through a new factory, duplicated again, the same frame group.
        "[+] *HDR",
        kTargetA,
        kSdrColour,
        "[+] *SDR",
    });
    EXPECT_EQ(Model(kB).calls.size(), 2u);
    EXPECT_EQ(system_.devices.size(), 1u);
}

TEST_F(Follow, MonitorMovedToAnotherAdapterLeavesTheOldDeviceWhenNoneUsesIt) {
    desk_.onForegroundQuery = [this](int press) {
        if (press == 1) {
            system_.dups[kA].back()->PushResult(DXGI_ERROR_ACCESS_LOST);
            display_.MoveToAdapter(kA, 1);
            system_.adapterOf[kA] = 1;
        } else if (press == 2) {
            // A is on C's adapter now, and B has no capture: the first device was released, and
            // with it the adapter object it alone still held.
            ASSERT_EQ(system_.adapters.size(), 2u);
            EXPECT_FALSE(system_.adapters[0]->Alive());
            EXPECT_TRUE(system_.adapters[1]->Alive());
        }
    };
    const int rc = Run({"--follow"}, {kA, kA, kC});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kRebuiltA,
        "[+] *SDR",
        // Its frame group is made again on the new device.
        "[!] ACCESS_LOST，重建 duplication",
        kRebuiltA,
        "[+] *SDR",
        // C shares that device.
        kTargetC,
        "[i] 目标重建 8x16 fmt=87 mode=0 white=200nits peak=1000nits",
        "[+] *SDR",
    });
    EXPECT_EQ(system_.deviceAdapters, (std::vector<LONG>{1, 2}));
    ASSERT_EQ(Model(kA).calls.size(), 2u);
    EXPECT_EQ(Model(kA).calls[1].device, system_.devices[1]);
    ASSERT_EQ(Model(kC).calls.size(), 1u);
    EXPECT_EQ(Model(kC).calls[0].device, system_.devices[1]);
}

// Windows renumbers the monitors between presses, then swaps two numbers. The monitor in front is
// found by its identity: its own capture goes on, no second capture duplicates its output, and a
// swapped name never shoots the other monitor.
TEST_F(Follow, ARenumberedOrSwappedMonitorKeepsItsOwnCapture) {
    const auto rename = [this](int monitor, const wchar_t* name) {
        display_.Rename(monitor, name);
        desk_.names[static_cast<std::size_t>(monitor)] = name;
    };
    desk_.onForegroundQuery = [&rename](int press) {
        if (press == 2) {
            rename(kA, L"\\\\.\\DISPLAY5");
        } else if (press == 4) {
            rename(kA, L"\\\\.\\DISPLAY2");
            rename(kB, L"\\\\.\\DISPLAY5");
        }
    };
    const int rc = Run({"--follow"}, {kA, kB, kA, kB, kA, kB});
    EXPECT_EQ(rc, 0);
    ExpectLinesAfterStart({
        kRebuiltA,
        "[+] *SDR",
        kTargetB,
        kPqColour,
        kRebuiltB,
        "[+] *HDR",
        // A under its new number: the same capture, its frame group still there.
        "[i] 目标显示器 \\\\.\\DISPLAY5",
        kSdrColour,
        "[+] *SDR",
        kTargetB,
        kPqColour,
        "[+] *HDR",
        // Swapped: A carries B's old number, B A's.
        kTargetB,
        kSdrColour,
        "[+] *SDR",
        "[i] 目标显示器 \\\\.\\DISPLAY5",
        kPqColour,
        "[+] *HDR",
    });
    EXPECT_EQ(SizesOf("SDR"), (Sizes{{16, 8}, {16, 8}, {16, 8}}));
    EXPECT_EQ(SizesOf("HDR"), (Sizes{{24, 8}, {24, 8}, {24, 8}}));
    EXPECT_EQ(Model(kA).calls.size(), 1u);
    EXPECT_EQ(Model(kB).calls.size(), 1u);
}
