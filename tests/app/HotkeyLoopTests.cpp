// The resident loop under Wine, with the real RegisterHotKey and the thread's real message queue.
// Key presses are posted to the thread's own queue before the loop starts.
#include "app/HotkeyLoop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ConsoleStop.h"
#include "app/SessionWindow.h"
#include "app/StopCalls.h"
#include "common/ComRelease.h"
#include "common/LogLine.h"
#include "output/ShotFile.h"
#include "output/ShotWrite.h"
#include "output/ShotTestSupport.h"
#include "support/FakeOutput.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/MethodFailure.h"
#include "support/TestDevice.h"
#include "support/WaitUntil.h"
#include "support/WatchedLines.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

const std::string kReady = "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。\n";
const std::string kTaken = "[x] F9 注册失败（被别的程序占了）\n";

// Makes sure this thread has a message queue, so posts before the loop are kept.
void EnsureQueue() {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

// Drops what was posted to the thread; a window's messages are handled, so that a paint, which
// comes back until it is done, cannot keep the queue from ever being empty.
void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd != nullptr) {
            DispatchMessageA(&msg);
        }
    }
}

void PostHotkey(WPARAM id) {
    PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, id, MAKELPARAM(0, VK_F9));
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// What Windows would answer where Wine cannot show it: a console whose input mode is held here,
// a hung-app timeout, and the shutdown block reasons asked for.
struct FakeStop {
    std::mutex lock;
    bool console = true;
    DWORD mode = 0x1F7; // a console's usual mode, QuickEdit and the extended flags on
    std::vector<DWORD> modesSet;
    unsigned hungAppMs = kDefaultHungAppTimeoutMs;
    unsigned waitToKillMs = kDefaultHungAppTimeoutMs;
    std::vector<std::wstring> reasons; // the reason of each block, "-" for each removal

    StopCalls Calls() {
        StopCalls calls;
        calls.getInputMode = [this](DWORD* m) {
            const std::lock_guard<std::mutex> hold(lock);
            *m = mode;
            return console;
        };
        calls.setInputMode = [this](DWORD m) {
            const std::lock_guard<std::mutex> hold(lock);
            mode = m;
            modesSet.push_back(m);
            return console;
        };
        calls.hungAppTimeout = [this](unsigned* ms) {
            *ms = hungAppMs;
            return true;
        };
        calls.waitToKillTimeout = [this](unsigned* ms) {
            *ms = waitToKillMs;
            return true;
        };
        calls.blockShutdown = [this](HWND, const wchar_t* reason) {
            const std::lock_guard<std::mutex> hold(lock);
            reasons.emplace_back(reason);
            return true;
        };
        calls.unblockShutdown = [this](HWND) {
            const std::lock_guard<std::mutex> hold(lock);
            reasons.emplace_back(L"-");
            return true;
        };
        return calls;
    }
    DWORD Mode() {
        const std::lock_guard<std::mutex> hold(lock);
        return mode;
    }
};

// Lines as the loop's printer hands them to the console, held up until opened when asked.
struct HeldConsole {
    std::mutex lock;
    std::vector<std::string> lines;
    Gate open;

    std::function<void(const std::string&)> Writer() {
        return [this](const std::string& line) {
            EXPECT_TRUE(open.Wait());
            const std::lock_guard<std::mutex> hold(lock);
            lines.push_back(line);
        };
    }
    std::vector<std::string> Lines() {
        const std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
};

// A complete context for shots: Wine's device, the tool's own tone-mapper and HDR original
// encoder, and a faked duplication whose desktop is one 16x8 BGRA image that then stays
// unchanged.
class LoopShots : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        ASSERT_TRUE(renderer_.Open(gpu_));
        std::vector<std::uint8_t> pixels(16 * 8 * 4, 0xC0);
        image_.reset();
        *image_.put() = CreateTestTexture(ctx_.gpu->device, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM,
                                          pixels.data(), 64);
        ASSERT_TRUE(image_);
        output_ = new FakeOutput;
        ctx_.output = output_;
        dup_ = new FakeDuplication;
        ctx_.duplication = dup_;
        EnsureQueue();
        DrainQueue();
    }
    void TearDown() override {
        DrainQueue();
        ResumeShotWritesForTesting();
        image_.reset();
        renderer_.Forget(ctx_);
        renderer_.Close(gpu_);
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
    }

    // Runs the loop over what was posted, then WM_QUIT; returns the exit code, keeps the output.
    int Loop(const Options& options, const HotkeyLoopHooks& hooks = HotkeyLoopHooks{}) {
        PostQuitMessage(0);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the loop leaves it at its end
        LogCapture log;
        settings_.hdr = options.hdr;
        settings_.raw = options.raw;
        settings_.stats = options.stats;
        const int rc = RunHotkeyLoop(ctx_, renderer_, settings_, options.key, hooks);
        out_ = log.Take();
        return rc;
    }

    // A 16x8 desktop image of one grey level, queued as the duplication's next frame.
    void PushGrey(std::uint8_t level) {
        std::vector<std::uint8_t> pixels(16 * 8 * 4, level);
        ComTemp<ID3D11Texture2D> image(CreateTestTexture(
            ctx_.gpu->device, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), 64));
        ASSERT_TRUE(image);
        dup_->PushFrame(image.get());
    }

    std::wstring Folder() const { return profile_.path() + L"\\Pictures\\ZUNO"; }

    // The files the "[+] " lines name, in the order of the lines.
    std::vector<std::wstring> EchoedFiles() const {
        std::vector<std::wstring> files;
        for (const std::string& line : Lines(out_)) {
            if (line.rfind("[+] ", 0) == 0) {
                files.emplace_back(line.begin() + 4, line.end());
            }
        }
        return files;
    }

    // The grey level of the red channel of a written 16x8 shot; -1 when it cannot be read.
    static int GreyOf(const std::wstring& path) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the loop left its apartment
        const DecodedPng png = DecodePng(path);
        CoUninitialize();
        return png.ok && !png.bgra.empty() ? png.bgra[2] : -1;
    }

    // One writer, held before each write until release_ opens.
    HotkeyLoopHooks HeldWriter() {
        HotkeyLoopHooks hooks;
        settings_.writers = 1;
        hooks.beforeWrite = [this](const ShotJob&) { EXPECT_TRUE(release_.Wait()); };
        return hooks;
    }

    // Hooks whose lines go to console, opened, and whose system calls are fake's.
    static HotkeyLoopHooks OpenConsoleHooks(HeldConsole& console, FakeStop& fake) {
        console.open.Open();
        HotkeyLoopHooks hooks;
        hooks.stopCalls = fake.Calls();
        hooks.lineWriter = console.Writer();
        return hooks;
    }

    bool TempFilesLeft() const {
        for (const std::wstring& name : Shots()) {
            if (name.rfind(L"~zuno-", 0) == 0) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::wstring> Shots() const {
        return ListFolder(profile_.path() + L"\\Pictures\\ZUNO");
    }

    FakeLeakGuard guard_;
    TempFolder profile_;
    ScopedProfile profileVar_{profile_.path()};
    GpuDevice gpu_;
    CaptureContext ctx_;
    // The tool's own tone-mapper and HDR original encoder on gpu_.
    ShotRenderer renderer_{true};
    RunSettings settings_;
    ComTemp<ID3D11Texture2D> image_;
    FakeOutput* output_ = nullptr;
    FakeDuplication* dup_ = nullptr;
    std::string out_;
    Gate release_;
};

// The hhmmss of a shot file's name ("…_yyyymmdd_hhmmss_SDR….png") as seconds of the day.
int SecondsInName(const std::wstring& path) {
    const std::size_t tag = path.rfind(L"_SDR");
    if (tag == std::wstring::npos || tag < 6) {
        return -1;
    }
    const std::wstring hms = path.substr(tag - 6, 6);
    return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(2, 2)) * 60 +
           std::stoi(hms.substr(4, 2));
}

int SecondsNow() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
}

} // namespace

TEST(HotkeyLoop, F9TakenGivesExit7AndNoReadyLine) {
    // Another registration of F9 holds the key.
    ASSERT_NE(RegisterHotKey(nullptr, 42, 0, VK_F9), 0);
    CaptureContext ctx;
    ShotRenderer renderer(false);
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, renderer, RunSettings{}, Options{}.key);
    const std::string out = log.Take();
    UnregisterHotKey(nullptr, 42);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(out, kTaken);
}

TEST(HotkeyLoop, OtherMessagesAreDroppedAndQuitEndsInOrder) {
    EnsureQueue();
    DrainQueue();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Neither a hotkey of another identifier nor any other message may start a shot: with an
    // empty context a shot could not even begin.
    PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 2, MAKELPARAM(0, VK_F9));
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_F9, 0);
    PostQuitMessage(0);
    CaptureContext ctx;
    ShotRenderer renderer(false);
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, renderer, RunSettings{}, Options{}.key);
    const std::string out = log.Take();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, kReady);
    // The loop unregistered F9 on its way out.
    EXPECT_NE(RegisterHotKey(nullptr, 1, 0, VK_F9), 0);
    UnregisterHotKey(nullptr, 1);
}

TEST_F(LoopShots, ShootsOnlyOnItsOwnHotkeyAndUnregistersAtTheEnd) {
    dup_->PushFrame(image_.get());
    PostHotkey(1);
    PostHotkey(2);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    PostHotkey(1);
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}), 0);
    EXPECT_EQ(out_.rfind(kReady, 0), 0u) << out_;
    EXPECT_EQ(CountOf(out_, "[+] "), 3) << out_;
    EXPECT_EQ(Shots().size(), 3u);
    EXPECT_EQ(CountOf(out_, "统计"), 0) << out_;
    EXPECT_NE(RegisterHotKey(nullptr, 1, 0, VK_F9), 0);
    UnregisterHotKey(nullptr, 1);
}

TEST_F(LoopShots, StatsAndRawApplyToEveryShot) {
    dup_->PushFrame(image_.get());
    PostHotkey(1);
    PostHotkey(1);
    Options options;
    options.stats = true;
    options.raw = true;
    EXPECT_EQ(Loop(options), 0);
    EXPECT_EQ(CountOf(out_, "[i] 统计 均值=192.0 峰值=192/255"), 2) << out_;
    const std::vector<std::wstring> shots = Shots();
    ASSERT_EQ(shots.size(), 2u);
    for (const std::wstring& name : shots) {
        EXPECT_NE(name.find(L"_SDR_raw"), std::wstring::npos);
    }
}

TEST_F(LoopShots, AFailedShotLeavesTheLoopWaitingForTheNextPress) {
    // The first press waits its full time for an image that never comes.
    for (int attempt = 0; attempt < 8; ++attempt) {
        dup_->PushResult(DXGI_ERROR_WAIT_TIMEOUT);
    }
    dup_->PushFrame(image_.get());
    PostHotkey(1);
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}), 0);
    EXPECT_NE(out_.find("[x] 没有取到画面，本次截图未保存\n"), std::string::npos) << out_;
    EXPECT_EQ(CountOf(out_, "[+] "), 1) << out_;
    EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(LoopShots, ThirtyQueuedPressesGiveThirtyFiles) {
    dup_->PushFrame(image_.get());
    for (int i = 0; i < 30; ++i) {
        PostHotkey(1);
    }
    EXPECT_EQ(Loop(Options{}), 0);
    EXPECT_EQ(CountOf(out_, "[+] "), 30) << out_;
    EXPECT_EQ(Shots().size(), 30u);
}

TEST_F(LoopShots, EachPressTakesTheFrameOfItsMomentWhileEarlierShotsAreStillUnwritten) {
    // The desktop changes after every press; the writer is held until all three presses are in,
    // and two seconds more, so a shot taken or named at its write would show it.
    PushGrey(10);
    Gate pressed;
    int presses = 0;
    int thirdPressed = -1;
    HotkeyLoopHooks hooks = HeldWriter();
    hooks.afterPress = [&] {
        if (++presses < 3) {
            PushGrey(static_cast<std::uint8_t>(10 + 40 * presses));
        } else {
            thirdPressed = SecondsNow();
            pressed.Open();
        }
    };
    std::thread opener([&] {
        EXPECT_TRUE(pressed.Wait()) << "the presses waited for the writer";
        // A slow writer: a name given at the write would be two seconds after the last press.
        Sleep(2200);
        release_.Open();
    });
    for (int i = 0; i < 3; ++i) {
        PostHotkey(1);
    }
    const int posted = SecondsNow();
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    opener.join();
    // Seconds since the posting, across midnight too.
    const auto since = [posted](int seconds) { return (seconds - posted + 86400) % 86400; };

    // All three were taken before anything was written.
    EXPECT_NE(out_.find("[i] 正在保存剩余 3 张…\n[+] "), std::string::npos) << out_;
    const std::vector<std::wstring> files = EchoedFiles();
    ASSERT_EQ(files.size(), 3u) << out_;
    const int levels[] = {10, 50, 90};
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(GreyOf(files[i]), levels[i]) << "press " << i + 1;
        const int named = SecondsInName(files[i]);
        EXPECT_LE(since(named), since(thirdPressed))
            << "press " << i + 1 << " named at " << named << ", posted at " << posted
            << ", the last press handled at " << thirdPressed;
    }
}

TEST_F(LoopShots, APressBeyondTheMemoryBoundWaitsOnceAndIsTakenWhenItFits) {
    // Each shot holds its 16 x 8 x 4 = 512 bytes and what its write holds; two fit. The third
    // press must wait for a write, and its frame is the desktop of the moment it goes on.
    PushGrey(20);
    HotkeyLoopHooks hooks = HeldWriter();
    settings_.memoryLimit = 2 * (512 + ShotWriteBytes(16, 8, false, false));
    WatchedLines console;
    hooks.lineWriter = console.Writer();
    std::thread opener([&] {
        EXPECT_TRUE(console.WaitFor("[!] 保存队列已满")) << "the third press did not wait";
        // The loop thread is waiting for room and does not touch the duplication meanwhile.
        PushGrey(200);
        release_.Open();
    });
    for (int i = 0; i < 3; ++i) {
        PostHotkey(1);
    }
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    opener.join();

    EXPECT_EQ(CountOf(out_, "[!] 保存队列已满，等待写盘…\n"), 1) << out_;
    const std::vector<std::wstring> files = EchoedFiles();
    ASSERT_EQ(files.size(), 3u) << out_;
    EXPECT_EQ(GreyOf(files[0]), 20);
    EXPECT_EQ(GreyOf(files[1]), 20);
    EXPECT_EQ(GreyOf(files[2]), 200);
    EXPECT_EQ(Shots().size(), 3u);
}

TEST_F(LoopShots, CtrlCStopsTakingShotsAndWritesEveryShotTaken) {
    PushGrey(30);
    int presses = 0;
    std::thread opener;
    HotkeyLoopHooks hooks = HeldWriter();
    WatchedLines console;
    hooks.lineWriter = console.Writer();
    hooks.afterPress = [&] {
        if (++presses == 3) {
            // As the system's handler thread would; the fourth press is already queued.
            EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
            opener = std::thread([this, &console] {
                EXPECT_TRUE(console.WaitFor("[i] 正在保存剩余")) << "the loop did not end";
                release_.Open();
            });
        }
    };
    unsigned ended = 0;
    hooks.endProcess = [&](unsigned code) { ended = code + 1; };
    for (int i = 0; i < 4; ++i) {
        PostHotkey(1);
    }
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    if (opener.joinable()) {
        opener.join();
    }

    EXPECT_EQ(presses, 3);
    EXPECT_EQ(ended, 0u) << "one Ctrl+C ends in order";
    EXPECT_NE(out_.find("[i] 正在保存剩余 3 张…\n"), std::string::npos) << out_;
    EXPECT_EQ(EchoedFiles().size(), 3u) << out_;
    EXPECT_EQ(Shots().size(), 3u);
    EXPECT_FALSE(TempFilesLeft());
    // The handler is gone with the loop.
    EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), FALSE);
}

TEST_F(LoopShots, StoppingAtOnceAbandonsTheWriteInProgressAndNamesTheUnwritten) {
    // The held writer goes on only once the writes are abandoned: at once after a second
    // Ctrl+C, and when the console closes only once its time for writing is up.
    struct Case {
        const char* what;
        bool ctrlCFirst; // the first Ctrl+C came with the third press
        DWORD event;
        unsigned exitCode;
    };
    const Case cases[] = {
        {"second Ctrl+C", true, CTRL_C_EVENT, 0xC000013Au},
        {"console closed", false, CTRL_CLOSE_EVENT, 0},
    };
    // A shot big enough to be written in several bands of rows.
    std::vector<std::uint8_t> pixels(16 * 512 * 4, 0x40);
    ComTemp<ID3D11Texture2D> tall(CreateTestTexture(ctx_.gpu->device, 16, 512,
                                                    DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), 64));
    ASSERT_TRUE(tall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dup_->PushFrame(tall.get());
        // The writer stops in its first band of rows, with its temporary file on disk.
        Gate midWrite;
        Gate goOn;
        std::atomic<bool> sawTemp{false};
        ResumeShotWritesForTesting([&] {
            if (!midWrite.IsOpen() && TempFilesLeft()) {
                sawTemp = true;
                midWrite.Open();
                EXPECT_TRUE(goOn.Wait());
            }
        });
        Gate pressed;
        int presses = 0;
        HotkeyLoopHooks hooks;
        settings_.writers = 1;
        hooks.afterPress = [&] {
            if (++presses == 3) {
                if (c.ctrlCFirst) {
                    ConsoleStopRoutine(CTRL_C_EVENT);
                }
                pressed.Open();
            }
        };
        FakeStop fake;
        hooks.stopCalls = fake.Calls();
        std::atomic<unsigned> ended{1};
        // The folder as it is when the process would end, not after the writer went on.
        std::vector<std::wstring> atEnd{L"not ended"};
        hooks.endProcess = [&](unsigned code) {
            atEnd = Shots();
            ended = code;
        };
        std::thread handler([&] {
            ASSERT_TRUE(midWrite.Wait());
            ASSERT_TRUE(pressed.Wait());
            std::thread release([&] {
                EXPECT_TRUE(WaitUntil([] { return ShotWritesAbandoned(); })) << "not abandoned";
                goOn.Open();
            });
            EXPECT_EQ(ConsoleStopRoutine(c.event), TRUE);
            release.join();
        });
        for (int i = 0; i < 3; ++i) {
            PostHotkey(1);
        }
        EXPECT_EQ(Loop(Options{}, hooks), 0);
        handler.join();

        EXPECT_TRUE(sawTemp);
        EXPECT_EQ(ended.load(), c.exitCode);
        EXPECT_EQ(EchoedFiles().size(), 0u) << out_;
        // Every shot taken, the abandoned one among them, by the name it would have had.
        const std::wstring folder = Folder();
        const std::string prefix =
            "[x] 未写入：" + std::string(folder.begin(), folder.end()) + "\\";
        int named = 0;
        std::vector<std::string> names;
        for (const std::string& line : Lines(out_)) {
            if (line.rfind("[x] 未写入：", 0) == 0) {
                ++named;
                EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
                EXPECT_NE(line.find("_SDR"), std::string::npos) << line;
                EXPECT_EQ(line.substr(line.size() - 4), ".png") << line;
                names.push_back(line);
            }
        }
        // Shots of one second are named as they would have been numbered, each once.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << out_;
        EXPECT_EQ(named, 3) << out_;
        EXPECT_TRUE(atEnd.empty()) << "neither a file nor a temporary file when the process ends";
        EXPECT_TRUE(Shots().empty()) << "neither a file nor a temporary file";
        ResumeShotWritesForTesting();
    }
}

TEST(HotkeyLoop, AChosenKeyThatIsTakenIsNamedInTheRefusal) {
    // The loop must ask for exactly this combination: another registration of it holds it.
    ASSERT_NE(RegisterHotKey(nullptr, 42, MOD_CONTROL | MOD_ALT, VK_F10), 0);
    Options options;
    ASSERT_TRUE(ParseHotkeyName("alt+ctrl+f10", &options.key));
    CaptureContext ctx;
    ShotRenderer renderer(false);
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, renderer, RunSettings{}, options.key);
    const std::string out = log.Take();
    UnregisterHotKey(nullptr, 42);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(out, "[x] Ctrl+Alt+F10 注册失败（被别的程序占了）\n");
}

TEST(HotkeyLoop, ARefusedWinCombinationIsSaidToBeWindowsOwn) {
    // Windows keeps Win+ combinations; here another registration stands in for its refusal.
    struct Case {
        const char* key;
        unsigned modifiers;
        unsigned virtualKey;
        const char* out;
    };
    const Case cases[] = {
        {"win+shift+s", MOD_WIN | MOD_SHIFT, 'S',
         "[x] Shift+Win+S 注册失败（Win+ 组合键由 Windows 保留，换一个不带 Win+ 的键）\n"},
        {"Win+F10", MOD_WIN, VK_F10,
         "[x] Win+F10 注册失败（Win+ 组合键由 Windows 保留，换一个不带 Win+ 的键）\n"},
        // The same key without Win is another program's.
        {"shift+s", MOD_SHIFT, 'S', "[x] Shift+S 注册失败（被别的程序占了）\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(RegisterHotKey(nullptr, 42, c.modifiers, c.virtualKey), 0);
        Options options;
        ASSERT_TRUE(ParseHotkeyName(c.key, &options.key));
        CaptureContext ctx;
        ShotRenderer renderer(false);
        LogCapture log;
        const int rc = RunHotkeyLoop(ctx, renderer, RunSettings{}, options.key);
        const std::string out = log.Take();
        UnregisterHotKey(nullptr, 42);
        EXPECT_EQ(rc, 7);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(LoopShots, AChosenKeyIsRegisteredInsteadOfF9AndShootsOnItsMessage) {
    // F9 held elsewhere does not stop a run on another key.
    ASSERT_NE(RegisterHotKey(nullptr, 42, 0, VK_F9), 0);
    dup_->PushFrame(image_.get());
    PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 1,
                       MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'S'));
    Options options;
    ASSERT_TRUE(ParseHotkeyName("ctrl+shift+s", &options.key));
    const int rc = Loop(options);
    UnregisterHotKey(nullptr, 42);
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_EQ(out_.rfind("[i] 就绪：切到游戏，按 Ctrl+Shift+S 截图。Ctrl+C 退出。\n", 0), 0u)
        << out_;
    EXPECT_EQ(CountOf(out_, "[+] "), 1) << out_;
    EXPECT_EQ(Shots().size(), 1u);
    // Unregistered at the end: the combination is free again.
    EXPECT_NE(RegisterHotKey(nullptr, 43, MOD_CONTROL | MOD_SHIFT, 'S'), 0);
    UnregisterHotKey(nullptr, 43);
}

TEST_F(LoopShots, HdrShotsWrittenSideBySideKeepTheirLinesInPressOrderWithTheirOriginals) {
    // An scRGB desktop through the tool's own tone-mapper and PQ encoder, brighter after every
    // press (1.0, 2.0, 4.0: SDR white and above); the first shots are held longest, so three
    // writers finish them last.
    const auto pushLevel = [&](std::uint16_t half) {
        const std::vector<std::uint16_t> halves(16 * 8 * 4, half);
        ComTemp<ID3D11Texture2D> hdr(CreateTestTexture(
            ctx_.gpu->device, 16, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, halves.data(), 16 * 8));
        ASSERT_TRUE(hdr);
        dup_->PushFrame(hdr.get());
    };
    pushLevel(0x3C00);
    ctx_.display.colorMode = ColorMode::ScRgb;
    std::atomic<int> writes{0};
    HotkeyLoopHooks hooks;
    settings_.writers = 3;
    hooks.beforeWrite = [&](const ShotJob&) { Sleep(static_cast<DWORD>(300 * (2 - writes++))); };
    int presses = 0;
    hooks.afterPress = [&] {
        ++presses;
        if (presses < 3) {
            pushLevel(presses == 1 ? 0x4000 : 0x4400);
        }
    };
    for (int i = 0; i < 3; ++i) {
        PostHotkey(1);
    }
    Options options;
    options.hdr = true;
    options.stats = true;
    EXPECT_EQ(Loop(options, hooks), 0);

    std::vector<std::string> lines;
    for (const std::string& line : Lines(out_)) {
        if (line.rfind("[+] ", 0) == 0 || line.rfind("[i] 统计", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 9u) << out_;
    std::vector<std::string> shots;
    int darker = -1;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string& sdr = lines[3 * k];
        ASSERT_EQ(sdr.rfind("[+] ", 0), 0u) << out_;
        ASSERT_NE(sdr.find("_HDR"), std::string::npos) << sdr;
        EXPECT_EQ(lines[3 * k + 1].rfind("[i] 统计", 0), 0u) << out_;
        EXPECT_EQ(lines[3 * k + 2], sdr.substr(0, sdr.size() - 4) + "_PQ.png") << out_;
        shots.push_back(sdr);
        // Press order: each shot is brighter than the one before.
        const int level = GreyOf(std::wstring(sdr.begin() + 4, sdr.end()));
        EXPECT_GT(level, darker) << "press " << k + 1;
        darker = level;
    }
    // Three different files: the numbered names went to whichever write finished first.
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(std::unique(shots.begin(), shots.end()), shots.end());
    EXPECT_EQ(Shots().size(), 6u);
}

namespace {

// The PNG files of a folder listing, temporaries left out.
std::size_t PngCount(const std::vector<std::wstring>& names) {
    return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const auto& n) {
        return n.rfind(L"~zuno-", 0) != 0 && n.size() > 4 && n.substr(n.size() - 4) == L".png";
    }));
}

bool HasTemp(const std::vector<std::wstring>& names) {
    return std::any_of(names.begin(), names.end(),
                       [](const auto& n) { return n.rfind(L"~zuno-", 0) == 0; });
}

int CountStarting(const std::vector<std::string>& lines, const std::string& head) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

} // namespace

TEST_F(LoopShots, AConsoleThatHoldsUpItsWriterHoldsUpNeitherThePressesNorTheWrites) {
    // A selection being made in the console: no line gets through until it ends.
    HeldConsole console;
    FakeStop fake;
    HotkeyLoopHooks hooks;
    hooks.stopCalls = fake.Calls();
    hooks.lineWriter = console.Writer();
    settings_.writers = 1;
    PushGrey(10);
    Gate pressed;
    int presses = 0;
    hooks.afterPress = [&] {
        if (++presses < 3) {
            PushGrey(static_cast<std::uint8_t>(10 + 40 * presses));
        } else {
            pressed.Open();
        }
    };
    std::atomic<bool> takenAtOnce{false};
    std::atomic<std::size_t> writtenWhileHeld{0};
    std::atomic<std::size_t> printedWhileHeld{99};
    std::thread selection([&] {
        takenAtOnce = pressed.Wait();
        WaitUntil([&] { return PngCount(Shots()) >= 3; });
        writtenWhileHeld = PngCount(Shots());
        printedWhileHeld = console.Lines().size();
        console.open.Open();
    });
    for (int i = 0; i < 3; ++i) {
        PostHotkey(1);
    }
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    selection.join();

    EXPECT_TRUE(takenAtOnce) << "the presses waited for the console";
    EXPECT_EQ(writtenWhileHeld.load(), 3u) << "the writes waited for the console";
    EXPECT_EQ(printedWhileHeld.load(), 0u);
    // Once the console takes lines again, all of them come, in order.
    const std::vector<std::string> lines = console.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0] + "\n", kReady);
    std::vector<int> levels;
    for (const std::string& line : lines) {
        if (line.rfind("[+] ", 0) == 0) {
            levels.push_back(GreyOf(std::wstring(line.begin() + 4, line.end())));
        }
    }
    EXPECT_EQ(levels, (std::vector<int>{10, 50, 90}));
}

TEST_F(LoopShots, QuickEditIsOffWhileTheLoopRunsAndTheConsoleModeComesBackAfter) {
    struct Case {
        const char* what;
        bool console;
        DWORD mode;   // before the run
        DWORD during; // while it runs
        DWORD after;  // once it has ended
    };
    const Case cases[] = {
        {"QuickEdit on", true, 0x1F7, 0x1B7, 0x1F7},
        // QuickEdit comes back only with the extended flags in the same call.
        {"QuickEdit on without the extended flags", true, 0x77, 0xB7, 0xF7},
        {"QuickEdit already off", true, 0x1B7, 0x1B7, 0x1B7},
        {"no console", false, 0x1F7, 0x1F7, 0x1F7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStop fake;
        fake.console = c.console;
        fake.mode = c.mode;
        HotkeyLoopHooks hooks;
        hooks.stopCalls = fake.Calls();
        DWORD seen = 0;
        hooks.afterPress = [&] { seen = fake.Mode(); };
        dup_->PushFrame(image_.get());
        PostHotkey(1);
        EXPECT_EQ(Loop(Options{}, hooks), 0);
        EXPECT_EQ(seen, c.during);
        EXPECT_EQ(fake.Mode(), c.after);
    }
}

TEST_F(LoopShots, SigningOutWritesTheShotsTakenWithinWindowsTimeOrNamesThemAndLeavesNoTemporary) {
    struct Case {
        const char* what;
        unsigned waitToKillMs; // what Windows waits for a program at the session's end
        unsigned hungAppMs;    // a closing console's time-out, which must not count here
        bool stuck; // the held writer goes on only once the process would have ended
        std::size_t written;
        int named;
    };
    const Case cases[] = {
        // 18.5 s for writing three small shots, though a console would be given almost nothing.
        {"written in time", 20000, 100, false, 3, 0},
        // 750 ms for writing, 750 ms for abandoning.
        {"writer stuck past the time", 2000, 60000, true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStop fake;
        fake.waitToKillMs = c.waitToKillMs;
        fake.hungAppMs = c.hungAppMs;
        HotkeyLoopHooks hooks;
        hooks.stopCalls = fake.Calls();
        settings_.writers = 1;
        Gate go;
        hooks.beforeWrite = [&](const ShotJob&) { EXPECT_TRUE(go.Wait()); };
        PushGrey(60);
        LRESULT query = 0;
        int presses = 0;
        hooks.afterPress = [&] {
            if (++presses < 3) {
                return;
            }
            // What Windows sends a top-level window at sign-out: the question (answered at
            // once), then the end, which comes through the thread's queue.
            HWND window = FindWindowW(kSessionWindowClass, nullptr);
            ASSERT_NE(window, nullptr);
            query = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            if (!c.stuck) {
                go.Open();
            }
            PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        };
        std::atomic<int> ended{-1};
        std::vector<std::wstring> atEnd{L"not ended"};
        std::vector<std::wstring> reasonsAtEnd;
        hooks.endProcess = [&](unsigned code) {
            atEnd = Shots();
            {
                const std::lock_guard<std::mutex> hold(fake.lock);
                reasonsAtEnd = fake.reasons;
            }
            ended = static_cast<int>(code);
            go.Open();
        };
        for (int i = 0; i < 3; ++i) {
            PostHotkey(1);
        }
        EXPECT_EQ(Loop(Options{}, hooks), 0);
        go.Open();

        EXPECT_EQ(query, TRUE) << "the session may end";
        EXPECT_EQ(ended.load(), 0);
        EXPECT_EQ(reasonsAtEnd, (std::vector<std::wstring>{kSavingShotsReason, L"-"}));
        EXPECT_EQ(PngCount(atEnd), c.written);
        EXPECT_FALSE(HasTemp(atEnd));
        EXPECT_EQ(CountOf(out_, "[+] "), static_cast<int>(c.written)) << out_;
        EXPECT_EQ(CountOf(out_, "[x] 未写入："), c.named) << out_;
        EXPECT_FALSE(TempFilesLeft());
        ResumeShotWritesForTesting();
        for (const std::wstring& name : Shots()) {
            DeleteFileW((Folder() + L"\\" + name).c_str());
        }
    }
}

TEST_F(LoopShots, TheSessionWindowAnswersWhateverTheHotkeyThreadIsHeldIn) {
    enum class Held { WaitingForRoom, InsideACapture, DrainingAfterCtrlC };
    struct Case {
        const char* what;
        Held held;
        int presses;
    };
    const Case cases[] = {
        // The second press waits for the first shot's memory, whose writer is held.
        {"waiting for room in the queue", Held::WaitingForRoom, 2},
        // Held in the read-back, as a device being made again or acquisition time-outs hold
        // it; the shot in the making is named by its press.
        {"inside a capture", Held::InsideACapture, 1},
        {"draining after the first Ctrl+C", Held::DrainingAfterCtrlC, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushGrey(70);
        FakeStop fake;
        fake.waitToKillMs = 2000;
        HotkeyLoopHooks hooks;
        hooks.stopCalls = fake.Calls();
        HeldConsole console;
        console.open.Open();
        const auto write = console.Writer();
        // The hotkey thread has got where it is held, and may go on once both messages are
        // answered; until then nothing it would do can happen.
        Gate held;
        Gate goOn;
        hooks.lineWriter = [&](const std::string& line) {
            write(line);
            if ((c.held == Held::WaitingForRoom && line.rfind("[!] 保存队列已满", 0) == 0) ||
                (c.held == Held::DrainingAfterCtrlC && line.rfind("[i] 正在保存剩余", 0) == 0)) {
                held.Open();
            }
        };
        settings_.writers = 1;
        settings_.memoryLimit = c.held == Held::WaitingForRoom ? 512 : kDefaultShotMemoryLimit;
        hooks.beforeWrite = [&](const ShotJob&) { EXPECT_TRUE(goOn.Wait()); };
        MapFailure inCapture(ctx_.gpu->context, [&](D3D11_MAP) {
            if (c.held == Held::InsideACapture && !held.IsOpen()) {
                held.Open();
                EXPECT_TRUE(goOn.Wait());
            }
            return false;
        });
        hooks.afterPress = [&] {
            if (c.held == Held::DrainingAfterCtrlC) {
                EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
            }
        };
        std::atomic<int> ended{-1};
        int namedAtEnd = -1;
        std::vector<std::wstring> atEnd{L"not ended"};
        std::vector<std::wstring> reasonsAtEnd;
        hooks.endProcess = [&](unsigned code) {
            LinePrinter::WaitUntilPrinted(2000);
            namedAtEnd = CountStarting(console.Lines(), "[x] 未写入：");
            atEnd = Shots();
            {
                const std::lock_guard<std::mutex> hold(fake.lock);
                reasonsAtEnd = fake.reasons;
            }
            ended = static_cast<int>(code);
        };
        // What Windows sends at sign-out, each with far more time than a window that is being
        // dispatched needs; a window that waits for the hotkey thread would never answer.
        bool queryAnswered = false;
        DWORD_PTR queryResult = 0;
        bool endAnswered = false;
        std::thread session([&] {
            const bool reached = held.Wait();
            EXPECT_TRUE(reached) << "the hotkey thread never got where it is held";
            HWND window = FindWindowW(kSessionWindowClass, nullptr);
            EXPECT_NE(window, nullptr);
            if (reached && window != nullptr) {
                queryAnswered =
                    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                        SMTO_NORMAL, 20000, &queryResult) != 0;
                DWORD_PTR endResult = 0;
                endAnswered = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                                  SMTO_NORMAL, 20000, &endResult) != 0;
            }
            goOn.Open();
        });
        for (int i = 0; i < c.presses; ++i) {
            PostHotkey(1);
        }
        EXPECT_EQ(Loop(Options{}, hooks), 0);
        session.join();

        EXPECT_TRUE(queryAnswered) << "WM_QUERYENDSESSION waited for the hotkey thread";
        EXPECT_EQ(queryResult, static_cast<DWORD_PTR>(TRUE));
        EXPECT_TRUE(endAnswered) << "WM_ENDSESSION waited for the hotkey thread";
        EXPECT_EQ(ended.load(), 0);
        EXPECT_EQ(reasonsAtEnd, (std::vector<std::wstring>{kSavingShotsReason, L"-"}));
        // The held shot (or the one in the making) is past the session's time: named, and
        // nothing left on disk.
        EXPECT_EQ(namedAtEnd, 1);
        EXPECT_EQ(PngCount(atEnd), 0u);
        EXPECT_FALSE(HasTemp(atEnd));
        EXPECT_EQ(CountStarting(console.Lines(), "[+] "), 0);
        ResumeShotWritesForTesting();
    }
}

TEST_F(LoopShots, ACaptureStillGoingWhenTheSecondCtrlCEndsTheGraceIsNamedByItsPress) {
    // The press's capture is held in its read-back past the grace (as re-creating a device and
    // waiting out acquisition time-outs can take): the process must not end with it unnamed.
    PushGrey(80);
    HeldConsole console;
    FakeStop fake;
    HotkeyLoopHooks hooks = OpenConsoleHooks(console, fake);
    Gate inCapture;
    Gate goOn;
    MapFailure hold(ctx_.gpu->context, [&](D3D11_MAP) {
        if (!inCapture.IsOpen()) {
            inCapture.Open();
            EXPECT_TRUE(goOn.Wait());
        }
        return false;
    });
    std::atomic<int> ended{-1};
    std::vector<std::string> namedAtEnd;
    std::vector<std::wstring> atEnd;
    hooks.endProcess = [&](unsigned code) {
        LinePrinter::WaitUntilPrinted(2000);
        for (const std::string& line : console.Lines()) {
            if (line.rfind("[x] 未写入：", 0) == 0) {
                namedAtEnd.push_back(line);
            }
        }
        atEnd = Shots();
        ended = static_cast<int>(code);
    };
    std::thread handler([&] {
        EXPECT_TRUE(inCapture.Wait());
        EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
        EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
        goOn.Open();
    });
    const int pressed = SecondsNow();
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    handler.join();

    EXPECT_EQ(ended.load(), static_cast<int>(0xC000013Au));
    ASSERT_EQ(namedAtEnd.size(), 1u) << "the shot in the making ended unnamed";
    const std::wstring folder = Folder();
    const std::string line = namedAtEnd[0];
    EXPECT_EQ(line.rfind("[x] 未写入：" + std::string(folder.begin(), folder.end()) + "\\", 0), 0u)
        << line;
    const std::string name = line.substr(line.find_last_of('\\') + 1);
    const int named = SecondsInName(std::wstring(name.begin(), name.end()));
    EXPECT_TRUE(named == pressed || named == (pressed + 1) % 86400) << line;
    EXPECT_EQ(PngCount(atEnd), 0u);
    EXPECT_FALSE(HasTemp(atEnd));
    // The capture that ended after all is not named again.
    EXPECT_EQ(CountStarting(console.Lines(), "[x] 未写入："), 1);
    EXPECT_EQ(CountStarting(console.Lines(), "[+] "), 0);
}

namespace {

// A bound that holds two 16x8 shots but not a 16x8 and a 16x16 one.
std::uint64_t SmallAndLargeDoNotFit() {
    return 512 + ShotWriteBytes(16, 8, false, false) + 1024 + ShotWriteBytes(16, 16, false, false) -
           1;
}

// A desktop image of w x h of one grey level.
ComTemp<ID3D11Texture2D> GreyImage(ID3D11Device* device, unsigned w, unsigned h,
                                   std::uint8_t level) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, level);
    return ComTemp<ID3D11Texture2D>(
        CreateTestTexture(device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), w * 4));
}

} // namespace

TEST_F(LoopShots, AFrameLargerThanTheOneBeforeWaitsForRoomBeforeItIsReadBack) {
    // 16x8 holds 512 bytes, 16x16 1024, each with what its write holds, and the bound lets two
    // 16x8 shots fit but not one of each. The second press guesses 16x8 from the frame before,
    // which would fit; the frame it takes fits only once the first shot is written.
    PushGrey(20);
    ComTemp<ID3D11Texture2D> larger = GreyImage(ctx_.gpu->device, 16, 16, 200);
    ASSERT_TRUE(larger);
    HeldConsole console;
    console.open.Open();
    Gate waiting;
    const auto write = console.Writer();
    FakeStop fake;
    HotkeyLoopHooks hooks;
    hooks.stopCalls = fake.Calls();
    hooks.lineWriter = [&](const std::string& line) {
        write(line);
        if (line.rfind("[!] 保存队列已满", 0) == 0) {
            waiting.Open();
        }
    };
    settings_.writers = 1;
    settings_.memoryLimit = SmallAndLargeDoNotFit();
    Gate go;
    hooks.beforeWrite = [&](const ShotJob&) { EXPECT_TRUE(go.Wait()); };
    std::atomic<bool> released{false};
    bool secondAfterRelease = false;
    int presses = 0;
    std::thread opener;
    hooks.afterPress = [&] {
        if (++presses == 1) {
            dup_->PushFrame(larger.get());
            opener = std::thread([&] {
                // Opened anyway when the press passed the bound without waiting.
                waiting.Wait();
                released = true;
                go.Open();
            });
        } else {
            secondAfterRelease = released.load();
        }
    };
    PostHotkey(1);
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    if (opener.joinable()) {
        opener.join();
    }
    const std::vector<std::string> lines = console.Lines();
    EXPECT_TRUE(secondAfterRelease) << "the larger frame passed the bound";
    EXPECT_EQ(CountStarting(lines, "[!] 保存队列已满，等待写盘…"), 1);
    EXPECT_EQ(CountStarting(lines, "[+] "), 2);
    EXPECT_EQ(PngCount(Shots()), 2u);
}

TEST_F(LoopShots, AShotBeingCapturedWhenTheSecondCtrlCComesIsNamedBeforeTheProcessEnds) {
    // As above, the second press waits for room with its frame already taken; the stop at once
    // comes while it waits.
    PushGrey(20);
    ComTemp<ID3D11Texture2D> larger = GreyImage(ctx_.gpu->device, 16, 16, 200);
    ASSERT_TRUE(larger);
    HeldConsole console;
    console.open.Open();
    Gate waiting;
    const auto write = console.Writer();
    FakeStop fake;
    HotkeyLoopHooks hooks;
    hooks.stopCalls = fake.Calls();
    hooks.lineWriter = [&](const std::string& line) {
        write(line);
        if (line.rfind("[!] 保存队列已满", 0) == 0) {
            waiting.Open();
        }
    };
    settings_.writers = 1;
    settings_.memoryLimit = SmallAndLargeDoNotFit();
    Gate go;
    hooks.beforeWrite = [&](const ShotJob&) { EXPECT_TRUE(go.Wait()); };
    int presses = 0;
    hooks.afterPress = [&] {
        if (++presses == 1) {
            dup_->PushFrame(larger.get());
        }
    };
    std::atomic<int> ended{-1};
    int namedAtEnd = -1;
    std::vector<std::wstring> atEnd;
    hooks.endProcess = [&](unsigned code) {
        // As EndProcessNow: what was given is printed first.
        LinePrinter::WaitUntilPrinted(20000);
        namedAtEnd = CountStarting(console.Lines(), "[x] 未写入：");
        atEnd = Shots();
        ended = static_cast<int>(code);
    };
    std::thread handler([&] {
        ASSERT_TRUE(waiting.Wait());
        EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
        std::thread release([&] {
            EXPECT_TRUE(WaitUntil([] { return ShotWritesAbandoned(); })) << "not abandoned";
            go.Open();
        });
        EXPECT_EQ(ConsoleStopRoutine(CTRL_C_EVENT), TRUE);
        release.join();
    });
    PostHotkey(1);
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}, hooks), 0);
    handler.join();

    EXPECT_EQ(ended.load(), static_cast<int>(0xC000013Au));
    EXPECT_EQ(namedAtEnd, 2) << "the shot in the making was named too";
    EXPECT_EQ(PngCount(atEnd), 0u);
    EXPECT_FALSE(HasTemp(atEnd));
    EXPECT_EQ(CountStarting(console.Lines(), "[+] "), 0);
}
