// Getting a current desktop image into the context's frame texture.
#pragma once

#include "capture/CaptureContext.h"

// True when ctx.frameTexture holds the current desktop image, newly copied or held from before.
bool AcquireFrame(CaptureContext& ctx);
