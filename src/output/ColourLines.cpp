// Printing the colour lines.
#include "output/ColourLines.h"

#include "common/LogLine.h"
#include "display/ColorSpace.h"
#include "output/OutputMessages.h"

void PrintColourLines(const DisplayDescription& display, const ToneCurveOverrides& overrides) {
    PrintColorSpace(display);
    if (overrides.Any()) {
        const ToneCurveValues curve =
            CurveValuesOf(overrides, display.whiteNits, display.peakNits);
        LogLine(MSG_TONE_OVERRIDES, static_cast<double>(curve.peakNits),
                static_cast<double>(curve.whiteNits), static_cast<double>(curve.exposure));
    }
}
