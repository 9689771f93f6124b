// What the display layer reads of a monitor: its colour mode, peak luminance and SDR white, and
// the display path target its white is read from again.
#pragma once

#include "common/ColorMode.h"
#include "display/DisplayConfig.h"

// The SDR defaults: what an SDR monitor, or one that describes nothing, is taken to be.
struct DisplayDescription {
    ColorMode colorMode = ColorMode::Sdr;
    float whiteNits = 200.0f;
    float peakNits = 1000.0f;
    // Found while it answers, so that every shot can read the white again with one request.
    SdrWhiteTarget whiteTarget;

    // The values the colour line shows.
    bool SameLine(const DisplayDescription& other) const {
        return colorMode == other.colorMode && whiteNits == other.whiteNits &&
               peakNits == other.peakNits;
    }
};
