// Resident mode: F9 as a thread hotkey and the message loop that shoots on it.
#pragma once

#include <functional>

#include "app/Options.h"
#include "capture/CaptureContext.h"

// 7 when F9 cannot be registered; 0 once the message loop has ended in order.
int RunHotkeyLoop(CaptureContext& ctx, const Options& options);

// The same, shooting at every press whatever captureForPress gives then; a null capture is a
// failed shot, which has said why.
int RunHotkeyLoop(const std::function<CaptureContext*()>& captureForPress, const Options& options);
