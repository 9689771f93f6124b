// Resident mode: the hotkey (F9 or --key) as a thread hotkey and the message loop that shoots on
// it.
#pragma once

#include <cstdint>
#include <functional>

#include "app/Options.h"
#include "capture/CaptureContext.h"
#include "output/ShotJob.h"
#include "output/ShotQueue.h"

// What tests and benchmarks change about the loop; the defaults are the tool's.
struct HotkeyLoopHooks {
    unsigned writers = 0; // 0: DefaultShotWriters()
    std::uint64_t memoryLimit = kDefaultShotMemoryLimit;
    // On a writer thread, before each shot is written.
    std::function<void(const ShotJob&)> beforeWrite;
    // On the loop thread, after each press has been handled (its shot handed over or failed).
    std::function<void()> afterPress;
    // Stopping at once (a second Ctrl+C, the console closing); EndProcessNow by default.
    std::function<void(unsigned code)> endProcess;
};

// 7 when options.key cannot be registered; 0 once the message loop has ended in order, by
// WM_QUIT or by Ctrl+C / Ctrl+Break, and every shot taken has been written or has failed.
int RunHotkeyLoop(CaptureContext& ctx, const Options& options);
int RunHotkeyLoop(CaptureContext& ctx, const Options& options, const HotkeyLoopHooks& hooks);

// The same, shooting at every press whatever captureForPress gives then (chosen before the press
// waits for room); a null capture is a failed shot, which has said why.
int RunHotkeyLoop(const std::function<CaptureContext*()>& captureForPress, const Options& options,
                  const HotkeyLoopHooks& hooks);
