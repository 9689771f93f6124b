// Figures that compare a stored 8-bit picture with the light it was made from, for weighing the
// tone curves against each other on the gallery's panoramas.
#pragma once

#include <cstdint>
#include <vector>

struct CurveFigures {
    double sdrRatio;       // median stored / seen luminance where the scene is 0.005 to 0.8 x white
    double bandRatio;      // the same where the scene is 0.4 to 0.8 x white
    double clippedPercent; // pixels with a channel at 255
    double hueErrorDegrees; // median Oklab hue difference where the scene is above white
                            // and the display could still show it (no channel above the peak)
};

// Oklab hue angle in degrees, [0, 360), of linear BT.709 light; chromaOverL receives C / L (0
// for black), which does not depend on the light's level.
double OklabHueDegrees(const float rgb[3], double* chromaOverL);

// scene: linear BT.709 light in multiples of SDR white, three values per pixel, negative
// components counting as 0; stored: the sRGB-encoded bytes, three per pixel, in the same order;
// peak: the display's peak in multiples of SDR white. A ratio whose range holds no pixel, or a
// hue error with no coloured pixel between white and the peak, is NaN.
CurveFigures MeasureCurve(const std::vector<float>& scene, const std::vector<std::uint8_t>& stored,
                          float peak);

// The median of the values that are not NaN (a picture without pixels for a figure has no say);
// NaN when none is left. The mean of the middle two for an even count.
double Median(std::vector<double> values);
