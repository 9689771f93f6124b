// Which sound a press asks for, and when: through the run's sound seam, with the real loop,
// Wine's device and a faked duplication.
#include "app/HotkeyLoop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "output/PngWriter.h"
#include "output/ShotTestSupport.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"

namespace {

// What happened, in order: "shutter@N" / "error@N" with N frames acquired by then, "write".
std::mutex gEventsMutex;
std::vector<std::string> gEvents;
FakeDuplication* gDup = nullptr;

void Record(const std::string& event) {
    const std::lock_guard<std::mutex> lock(gEventsMutex);
    gEvents.push_back(event);
}

void RecordSound(ShotSound sound) {
    // Long enough for a writer that already had the shot to show its "write" first.
    Sleep(150);
    Record((sound == ShotSound::Shutter ? "shutter@" : "error@") +
           std::to_string(gDup != nullptr ? gDup->framesAcquired : -1));
}

class HotkeySounds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        ASSERT_TRUE(renderer_.Open(gpu_));
        ctx_.output = new FakeOutput;
        dup_ = new FakeDuplication;
        ctx_.duplication = dup_;
        gDup = dup_;
        gEvents.clear();
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // A window's messages are handled: a paint comes back until it is done.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd != nullptr) {
                DispatchMessageA(&msg);
            }
        }
        settings_.writers = 1;
        settings_.playSound = RecordSound;
    }
    void TearDown() override {
        gDup = nullptr;
        renderer_.Forget(ctx_);
        renderer_.Close(gpu_);
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
    }

    void PushGrey() {
        std::vector<std::uint8_t> pixels(16 * 8 * 4, 0x80);
        ComTemp<ID3D11Texture2D> image(CreateTestTexture(
            ctx_.gpu->device, 16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), 64));
        ASSERT_TRUE(image);
        dup_->PushFrame(image.get());
    }

    // One press, then the loop's end; the events of the run.
    std::vector<std::string> Press(bool failWrite) {
        PostThreadMessageA(GetCurrentThreadId(), WM_HOTKEY, 1, MAKELPARAM(0, VK_F9));
        PostQuitMessage(0);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the loop leaves it at its end
        HotkeyLoopHooks hooks;
        hooks.beforeWrite = [failWrite](const ShotJob&) {
            Record("write");
            if (failWrite) {
                FailNextPngCommitForTesting(static_cast<std::int32_t>(E_FAIL));
            }
        };
        LogCapture log;
        EXPECT_EQ(RunHotkeyLoop(ctx_, renderer_, settings_, Options{}.key, hooks), 0);
        out_ = log.Take();
        const std::lock_guard<std::mutex> lock(gEventsMutex);
        return gEvents;
    }

    FakeLeakGuard guard_;
    TempFolder profile_;
    ScopedProfile profileVar_{profile_.path()};
    GpuDevice gpu_;
    CaptureContext ctx_;
    ShotRenderer renderer_{false};
    RunSettings settings_;
    FakeDuplication* dup_ = nullptr;
    std::string out_;
};

} // namespace

TEST_F(HotkeySounds, TheShutterComesAfterTheFrameWasTakenAndBeforeTheWrite) {
    PushGrey();
    EXPECT_EQ(Press(false), (std::vector<std::string>{"shutter@1", "write"})) << out_;
    EXPECT_EQ(ListFolder(profile_.path() + L"\\Pictures\\ZUNO").size(), 1u) << out_;
}

TEST_F(HotkeySounds, AFailedPressOrAFailedWriteSoundsTheError) {
    // No frame to take: the press fails with its line and nothing is written.
    dup_->PushResult(E_FAIL);
    EXPECT_EQ(Press(false), (std::vector<std::string>{"error@0"})) << out_;
    gEvents.clear();
    // The failed duplication was let go; the next press has a working one.
    ASSERT_EQ(ctx_.duplication, nullptr);
    dup_ = new FakeDuplication;
    ctx_.duplication = dup_;
    gDup = dup_;
    // Taken, then the file fails: the shutter at the press, the error after the write.
    PushGrey();
    EXPECT_EQ(Press(true), (std::vector<std::string>{"shutter@1", "write", "error@1"})) << out_;
}

TEST_F(HotkeySounds, NoSeamPlaysNothingAndTheShotIsTakenAsBefore) {
    settings_.playSound = nullptr;
    PushGrey();
    EXPECT_EQ(Press(false), (std::vector<std::string>{"write"})) << out_;
    EXPECT_EQ(ListFolder(profile_.path() + L"\\Pictures\\ZUNO").size(), 1u) << out_;
}
