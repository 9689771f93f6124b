// Resident mode: the hotkey (F9 or --key) as a thread hotkey and the message loop that shoots on
// it.
#pragma once

#include "app/Options.h"
#include "capture/CaptureContext.h"

// 7 when options.key cannot be registered; 0 once the message loop has ended in order.
int RunHotkeyLoop(CaptureContext& ctx, const Options& options);
