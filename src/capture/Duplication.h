// Opening desktop duplication on the captured output.
#pragma once

#include "capture/CaptureContext.h"

// Releases any existing duplication, then opens a new one: FP16 through DuplicateOutput1 in the
// HDR modes (asked again once when it answers unsupported), else (or when that fails) the
// classic DuplicateOutput. An opening refused as unsupported is asked again a few times after
// short waits (PauseFor), as a passing mode change answers so; then, on a machine with more than
// one hardware adapter, a capture of a set tries the device of every other hardware adapter and
// stays on the one accepted. On false the factory is released, and one line is printed, unless
// the device was lost (ctx.deviceLoss says so then).
// One line too when an HDR desktop could be opened only by the classic call (8-bit frames).
bool CreateDuplication(CaptureContext& ctx);
