// Resident mode: the frame is taken on every press of the hotkey and written in the background,
// until the loop ends.
#include "app/HotkeyLoop.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <utility>

#include "app/AppMessages.h"
#include "app/ExitCodes.h"
#include "app/ConsoleMode.h"
#include "app/ConsoleStop.h"
#include "app/SessionWindow.h"
#include "common/LogLine.h"
#include "output/ShotCapture.h"

namespace {
constexpr int kHotkeyId = 1;
}

int RunHotkeyLoop(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
                  const HotkeySpec& key, const HotkeyLoopHooks& hooks) {
    return RunHotkeyLoop([&ctx] { return &ctx; }, renderer, settings, key, hooks);
}

int RunHotkeyLoop(const std::function<CaptureContext*()>& captureForPress, ShotRenderer& renderer,
                  const RunSettings& settings, const HotkeySpec& key,
                  const HotkeyLoopHooks& hooks) {
    // Every line of the run, the hotkey thread's own too, leaves through the printer: a console
    // that blocks its writer holds up only the printing. Its end prints what is left.
    LinePrinter printer(hooks.lineWriter);
    // No MOD_NOREPEAT: holding the key takes a shot per auto-repeat, and none of them is lost.
    if (RegisterHotKey(nullptr, kHotkeyId, key.modifiers, key.virtualKey) == 0) {
        // Windows keeps Win+ combinations for itself; any other refusal is another program's.
        if (IsWindowsKeyCombination(key)) {
            LogLine(MSG_HOTKEY_RESERVED, key.name.c_str());
        } else {
            LogLine(MSG_HOTKEY_TAKEN, key.name.c_str());
        }
        return ExitHotkeyTaken;
    }
    LogLine(MSG_READY, key.name.c_str());

    const ShotFlags flags = settings.Flags();
    {
        // A click in the console would start a selection that holds up its writes.
        QuickEditOff quickEdit(hooks.stopCalls);
        ShotQueue queue(settings.writers != 0 ? settings.writers : DefaultShotWriters(),
                        settings.memoryLimit, hooks.beforeWrite);
        ConsoleStop stop(GetCurrentThreadId(), queue,
                         hooks.endProcess ? hooks.endProcess : EndProcessNow,
                         SystemStopBudget(hooks.stopCalls));
        SessionWindow session(stop, queue, hooks.stopCalls);
        MSG msg = {};
        // 0 is WM_QUIT and -1 a failure; both end the loop in order, as does a stop request.
        while (!stop.Stopping() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != WM_HOTKEY || msg.wParam != static_cast<WPARAM>(kHotkeyId)) {
                continue;
            }
            // The monitor is the one of the press; a failed choice has said why.
            CaptureContext* capture = captureForPress();
            // A press that would pass the memory bound waits, and is taken when it fits.
            if (!queue.WaitForRoom(capture != nullptr ? ExpectedShotBytes(*capture, flags) : 0)) {
                break;
            }
            // A capture that a stop cannot wait for is named by its press.
            if (capture != nullptr) {
                PressName name = NameAtPress(*capture, settings, flags);
                queue.NameCapture(std::move(name.path), std::move(name.partnerSuffix));
            }
            ShotJob job;
            // A written shot's pixel buffers, when one handed them back: no new pages to fault in.
            queue.LendSpareBuffers(&job);
            // The frame taken may be larger than the one before (a first shot, a new size or
            // HDR mode): its memory is held before it is read back.
            const auto reserve = [&queue](std::uint64_t bytes) { queue.ReserveTaken(bytes); };
            // A failed shot has said why.
            if (capture != nullptr &&
                CaptureShot(*capture, renderer, settings, flags, &job, reserve)) {
                // Heard at once: the frame is taken, the writing comes later.
                PlayIfAsked(settings.playSound, ShotSound::Shutter);
                queue.Submit(std::move(job));
            } else {
                // Its lent buffers go before their count does.
                job = ShotJob{};
                queue.CancelCapture();
                PlayIfAsked(settings.playSound, ShotSound::Error);
            }
            if (hooks.afterPress) {
                hooks.afterPress();
            }
        }
        queue.SayUnwritten();
        queue.Finish();
    }

    UnregisterHotKey(nullptr, kHotkeyId);
    CoUninitialize();
    return ExitOk;
}
