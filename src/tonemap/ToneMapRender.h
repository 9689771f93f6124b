// The tone-mapping render pass: frameTexture through the shader into the staging texture.
#pragma once

#include "capture/CaptureContext.h"

// Draws frameTexture through the tone-mapper into targetTexture, upright, and copies it into
// stagingTexture. False, drawing nothing, when the constants cannot be written (one line).
bool RenderToneMapped(CaptureContext& ctx);

// The same draw without tone mapping: every byte of a BGRA8 frame unchanged, alpha included,
// only turned upright. For raw shots of a rotated desktop. False as above.
bool RenderRawUpright(CaptureContext& ctx);

// True when the frame holds HDR light: half floats (scRGB), or 10-bit PQ on a PQ output.
bool IsHdrFrame(const CaptureContext& ctx);

// Draws an HDR frame through the PQ encoder into hdrTargetTexture, upright, and copies it into
// hdrStagingTexture. False, drawing nothing, for a frame that is not HDR, without the hdr
// objects, or when the constants cannot be written.
bool RenderPqEncoded(CaptureContext& ctx);
