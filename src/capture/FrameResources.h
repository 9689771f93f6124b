// Keeping the five frame-sized GPU objects matched to the desktop frame's size and format.
#pragma once

#include "capture/CaptureContext.h"

// True when frameTexture, frameSrv, targetTexture, targetRtv and stagingTexture all exist for
// desc's Width, Height and Format; rebuilds them together when any of the three changed.
bool EnsureFrameResources(CaptureContext& ctx, const D3D11_TEXTURE2D_DESC& desc);

// Releases the frame group (the hdr objects included) and forgets its description, so that the
// next frame builds it again; used when the device it was made on is replaced.
void ReleaseFrameResources(CaptureContext& ctx);
