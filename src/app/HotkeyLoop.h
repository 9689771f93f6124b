// Resident mode: the hotkey (F9 or --key) as a thread hotkey and the message loop that shoots on
// it.
#pragma once

#include <functional>
#include <string>

#include "app/Options.h"
#include "app/StopCalls.h"
#include "capture/CaptureContext.h"
#include "output/RunSettings.h"
#include "output/ShotJob.h"
#include "output/ShotRenderer.h"

// What tests and benchmarks change about the loop; the defaults are the tool's.
struct HotkeyLoopHooks {
    // On a writer thread, before each shot is written.
    std::function<void(const ShotJob&)> beforeWrite;
    // On the loop thread, after each press has been handled (its shot handed over or failed).
    std::function<void()> afterPress;
    // Stopping at once (a second Ctrl+C, the console closing, the session ending); EndProcessNow
    // by default.
    std::function<void(unsigned code)> endProcess;
    // The console mode, the time-outs and the shutdown block reason.
    StopCalls stopCalls = SystemStopCalls();
    // Writes one line where the printer sends it; the console or file by default.
    std::function<void(const std::string& line)> lineWriter;
};

// ExitHotkeyTaken when key cannot be registered; ExitOk once the message loop has ended in
// order, by WM_QUIT or by Ctrl+C / Ctrl+Break, and every shot taken has been written or has
// failed. While it runs, QuickEdit is off, lines leave through a printer of their own, and a
// hidden window hears of sign-out and shutdown. Shoots at every press whatever captureForPress
// gives then (chosen before the press waits for room); a null capture is a failed shot, which has
// said why. settings.writers and settings.memoryLimit size the writing queue.
int RunHotkeyLoop(const std::function<CaptureContext*()>& captureForPress, ShotRenderer& renderer,
                  const RunSettings& settings, const HotkeySpec& key, const HotkeyLoopHooks& hooks);

// The same, always shooting ctx.
int RunHotkeyLoop(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
                  const HotkeySpec& key, const HotkeyLoopHooks& hooks = {});
