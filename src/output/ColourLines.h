// The colour lines of a monitor: what was detected, and what the tone curve uses instead where
// the user set it.
#pragma once

#include "display/DisplayDescription.h"
#include "tonemap/ToneCurve.h"

// The colour-space line, then, when the user set any of the curve's values, the values in use.
void PrintColourLines(const DisplayDescription& display, const ToneCurveOverrides& overrides);
