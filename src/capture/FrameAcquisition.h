// Getting a current desktop image into the context's frame texture.
#pragma once

#include <functional>

#include "capture/CaptureContext.h"

// How often one call re-creates a duplication that keeps reporting access loss before it
// gives up, counting the opening of a missing one and each device replaced after a device loss;
// the next call starts afresh.
constexpr int kMaxDuplicationRecreations = 4;

// True when ctx.frameTexture holds the current desktop image, newly copied or held from before.
// A device removed, reset or hung is replaced within the call (DropDeviceOf, then the display
// looked at again); any other failure of AcquireNextFrame releases the duplication, so that the
// next call opens a new one. Prints one line when the wait ends with no image.
bool AcquireFrame(CaptureContext& ctx);

// The same, pausing through pause (milliseconds) instead of Sleep, so tests need not wait.
bool AcquireFrame(CaptureContext& ctx, const std::function<void(unsigned ms)>& pause);
