// Keeping the frame group (the copy of the desktop image and its shader view) matched to the
// desktop frame's size and format.
#pragma once

#include "capture/CaptureContext.h"

// True when frameTexture and frameSrv exist for desc's Width, Height and Format and the current
// rotation; rebuilds them together (counting frameGeneration) when any of those changed.
bool EnsureFrameResources(CaptureContext& ctx, const D3D11_TEXTURE2D_DESC& desc);

// Releases the frame group and forgets its description, so that the next frame builds it again;
// used when the device it was made on is replaced.
void ReleaseFrameResources(CaptureContext& ctx);
