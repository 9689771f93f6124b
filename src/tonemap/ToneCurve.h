// What the user set for the 8-bit shot's tone curve, and the values the curve uses with it.
#pragma once

// 0 where the detected value (or exposure 1) holds. Only the constants of that curve take them:
// detection keeps its own values, and the HDR original and raw shots keep using those.
struct ToneCurveOverrides {
    float peakNits = 0.0f;
    float whiteNits = 0.0f;
    float exposure = 0.0f;
    bool Any() const { return peakNits > 0.0f || whiteNits > 0.0f || exposure > 0.0f; }
};

// The values the tone curve of the 8-bit shot uses: the user's where given, else the detected.
struct ToneCurveValues {
    float whiteNits = 200.0f;
    float peakNits = 1000.0f;
    float exposure = 1.0f;
};

inline ToneCurveValues CurveValuesOf(const ToneCurveOverrides& overrides, float detectedWhiteNits,
                                     float detectedPeakNits) {
    ToneCurveValues values;
    values.whiteNits = overrides.whiteNits > 0.0f ? overrides.whiteNits : detectedWhiteNits;
    values.peakNits = overrides.peakNits > 0.0f ? overrides.peakNits : detectedPeakNits;
    values.exposure = overrides.exposure > 0.0f ? overrides.exposure : 1.0f;
    return values;
}
