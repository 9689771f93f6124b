// The resident loop under Wine, with the real RegisterHotKey and the thread's real message queue.
// Key presses are posted to the thread's own queue before the loop starts.
#include "app/HotkeyLoop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>

#include "common/ComRelease.h"
#include "output/ShotTestSupport.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"

#include <vector>

namespace {

const std::string kReady = "[i] 就绪：切到游戏，按 F9 截图。Ctrl+C 退出。\n";
const std::string kTaken = "[x] F9 注册失败（被别的程序占了）\n";

// Makes sure this thread has a message queue, so posts before the loop are kept.
void EnsureQueue() {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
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

// A complete context for shots: Wine's device, a pass-through pipeline, and a faked duplication
// whose desktop is one 16x8 BGRA image that then stays unchanged.
class LoopShots : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        ASSERT_TRUE(CreateTestPipeline(*ctx_.gpu));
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
        image_.reset();
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
    }

    // Runs the loop over what was posted, then WM_QUIT; returns the exit code, keeps the output.
    int Loop(const Options& options) {
        PostQuitMessage(0);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the loop leaves it at its end
        LogCapture log;
        const int rc = RunHotkeyLoop(ctx_, options);
        out_ = log.Take();
        return rc;
    }
    std::vector<std::wstring> Shots() const {
        return ListFolder(profile_.path() + L"\\Pictures\\ZUNO");
    }

    FakeLeakGuard guard_;
    TempFolder profile_;
    ScopedProfile profileVar_{profile_.path()};
    GpuDevice gpu_;
    CaptureContext ctx_;
    ComTemp<ID3D11Texture2D> image_;
    FakeOutput* output_ = nullptr;
    FakeDuplication* dup_ = nullptr;
    std::string out_;
};

} // namespace

TEST(HotkeyLoop, F9TakenGivesExit7AndNoReadyLine) {
    // Another registration of F9 holds the key.
    ASSERT_NE(RegisterHotKey(nullptr, 42, 0, VK_F9), 0);
    CaptureContext ctx;
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, Options{});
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
    LogCapture log;
    const int rc = RunHotkeyLoop(ctx, Options{});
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
    dup_->PushResult(E_FAIL);
    dup_->PushFrame(image_.get());
    PostHotkey(1);
    PostHotkey(1);
    EXPECT_EQ(Loop(Options{}), 0);
    EXPECT_NE(out_.find("[x] AcquireNextFrame hr=0x80004005\n"), std::string::npos) << out_;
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
