// Opening desktop duplication on the captured output.
#pragma once

#include "capture/CaptureContext.h"

// Releases any existing duplication, then opens a new one: FP16 through DuplicateOutput1 in the
// HDR modes, else (or when that fails) the classic DuplicateOutput. Prints one line on false, and
// one when an HDR desktop could be opened only by the classic call (8-bit frames).
bool CreateDuplication(CaptureContext& ctx);
