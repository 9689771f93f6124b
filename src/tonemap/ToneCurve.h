// The tone curves of the 8-bit shot (--curve), what the user set for it, and the values the
// curve uses with it.
#pragma once

#include <cstdint>

// Handed to the shader as gCurve.
enum class ToneCurve : std::int32_t {
    Reinhard = 0, // extended Reinhard per channel: the most highlight contrast, darker midtones
    Natural = 1,  // identity up to a knee on the largest channel: the SDR range as it was seen
};

// 0 where the detected value (or exposure 1) holds. Only the constants of that curve take them:
// detection keeps its own values, and the HDR original and raw shots keep using those. The curve
// itself is no override of anything detected, so Any() leaves it out.
struct ToneCurveOverrides {
    float peakNits = 0.0f;
    float whiteNits = 0.0f;
    float exposure = 0.0f;
    ToneCurve curve = ToneCurve::Reinhard;
    bool Any() const { return peakNits > 0.0f || whiteNits > 0.0f || exposure > 0.0f; }
};

// The values the tone curve of the 8-bit shot uses: the user's where given, else the detected
// (and the default curve).
struct ToneCurveValues {
    float whiteNits = 200.0f;
    float peakNits = 1000.0f;
    float exposure = 1.0f;
    ToneCurve curve = ToneCurve::Reinhard;
};

inline ToneCurveValues CurveValuesOf(const ToneCurveOverrides& overrides, float detectedWhiteNits,
                                     float detectedPeakNits) {
    ToneCurveValues values;
    values.whiteNits = overrides.whiteNits > 0.0f ? overrides.whiteNits : detectedWhiteNits;
    values.peakNits = overrides.peakNits > 0.0f ? overrides.peakNits : detectedPeakNits;
    values.exposure = overrides.exposure > 0.0f ? overrides.exposure : 1.0f;
    values.curve = overrides.curve;
    return values;
}
