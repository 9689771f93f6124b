// One screenshot from acquisition to the echoed file path.
#pragma once

#include "capture/CaptureContext.h"
#include "output/RunSettings.h"
#include "output/ShotRenderer.h"

// True when the PNG was written and its path echoed; statistics never change the result. With
// flags.hdr (ignored for raw shots) an HDR frame's original is written beside it as a 16-bit PQ
// PNG under the shot's own name and number (HdrOriginalPath in ShotName), and the result is true
// only when both files were written; a failed original prints one line saying which step failed.
// An SDR frame gets a line saying that it has no original.
bool TakeShot(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
              const ShotFlags& flags);
