// One screenshot from acquisition to the echoed file path.
#pragma once

#include "capture/CaptureContext.h"

// True when the PNG was written and its path echoed; statistics never change the result.
bool TakeShot(CaptureContext& ctx, bool printStats, bool raw);
