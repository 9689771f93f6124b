// The tone-mapping render pass: frameTexture through the shader into the staging texture.
#pragma once

#include "capture/CaptureContext.h"

// Draws frameTexture through the tone-mapper into targetTexture and copies it into
// stagingTexture. Always true.
bool RenderToneMapped(CaptureContext& ctx);
