// Printing the colour lines.
#include "output/ColourLines.h"

#include "common/LogLine.h"
#include "common/NumberText.h"
#include "display/ColorSpace.h"
#include "output/OutputMessages.h"

void PrintColourLines(const DisplayDescription& display, const ToneCurveOverrides& overrides) {
    PrintColorSpace(display);
    if (overrides.Any()) {
        const ToneCurveValues curve =
            CurveValuesOf(overrides, display.whiteNits, display.peakNits);
        // As given: --peak 600.5 is shown as 600.5, which is what the curve uses.
        LogLine(MSG_TONE_OVERRIDES, ShortestNumberText(curve.peakNits).c_str(),
                ShortestNumberText(curve.whiteNits).c_str(),
                ShortestNumberText(curve.exposure).c_str());
    }
}
