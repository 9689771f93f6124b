// Brightness, clipping and hue figures of a stored picture against its scene.
#include "tonemap/CurveFigures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// Turns each stored pixel back into linear light and sets it beside the scene pixel at the same
// index. MeasureCurve sorts the pixels by scene luminance into samples for brightness and hue,
// counts clipped ones over the whole picture, and reduces the samples with Median. NaN stands for
// a figure without samples, and Median skips it when figures are combined again.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// Below this the scene's hue is too weak to see, so nothing can be said about keeping it.
constexpr double kMinChromaOverL = 0.05;

double Luminance(double r, double g, double b) {
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

double SrgbToLinear(std::uint8_t v) {
    const double c = v / 255.0;
    // Bytes up to 10 (10 / 255 = 0.0392) take the straight segment, 11 and above the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double OklabHueDegrees(const float rgb[3], double* chromaOverL) {
    const double r = std::max(double(rgb[0]), 0.0);
    const double g = std::max(double(rgb[1]), 0.0);
    const double b = std::max(double(rgb[2]), 0.0);
    // The cube root makes level cancel out: eight times the light doubles l, m and s, and with
    // them bigL, a and bb, so hue and chroma ratio stay put.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double bigL = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double bb = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    *chromaOverL = bigL > 0.0 ? std::hypot(a, bb) / bigL : 0.0;
    const double h = std::atan2(bb, a) * 180.0 / kPi;
    // atan2 gives -180 to 180 degrees; blue's -95.95 becomes 264.05.
    return h < 0.0 ? h + 360.0 : h;
}

CurveFigures MeasureCurve(const std::vector<float>& scene, const std::vector<std::uint8_t>& stored,
                          float peak) {
    std::vector<double> sdr;
    std::vector<double> band;
    std::vector<double> hue;
    std::size_t clipped = 0;
    const std::size_t pixels = std::min(scene.size(), stored.size()) / 3;
    for (std::size_t p = 0; p < pixels; ++p) {
        const float in[3] = {std::max(scene[p * 3], 0.0f), std::max(scene[p * 3 + 1], 0.0f),
                             std::max(scene[p * 3 + 2], 0.0f)};
        const std::uint8_t* out = &stored[p * 3];
        clipped += std::max({out[0], out[1], out[2]}) == 255 ? 1 : 0;
        const double seen = Luminance(in[0], in[1], in[2]);
        const float linear[3] = {float(SrgbToLinear(out[0])), float(SrgbToLinear(out[1])),
                                 float(SrgbToLinear(out[2]))};
        // The lower bound also keeps the division away from zero. A scene of 0.5 stored as byte
        // 188 (0.503 linear) gives a ratio of 1.006, which counts in both ranges.
        if (seen >= 0.005 && seen <= 0.8) {
            const double ratio = Luminance(linear[0], linear[1], linear[2]) / seen;
            sdr.push_back(ratio);
            if (seen >= 0.4) {
                band.push_back(ratio);
            }
        }
        double chroma = 0.0;
        const double sceneHue = OklabHueDegrees(in, &chroma);
        // Past the peak the display itself could not show the colour, so there is nothing to
        // have kept.
        const bool shown = std::max({in[0], in[1], in[2]}) <= peak;
        if (seen > 1.0 && shown && chroma >= kMinChromaOverL) {
            double storedChroma = 0.0;
            const double diff = std::fabs(OklabHueDegrees(linear, &storedChroma) - sceneHue);
            // Hue is a circle: 350 against 10 degrees differs by 340 one way and 20 the other, and
            // 20 counts.
            hue.push_back(std::min(diff, 360.0 - diff));
        }
    }
    const double clippedPercent = pixels > 0 ? 100.0 * double(clipped) / double(pixels) : kNaN;
    return {Median(sdr), Median(band), clippedPercent, Median(hue)};
}

double Median(std::vector<double> values) {
    // NaN has to go first, because it has no place in the ordering that nth_element relies on.
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty()) {
        return kNaN;
    }
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // nth_element leaves nothing larger than upper before mid, so the largest there is the other
    // middle value: {4, 1, 3, 2} has upper 3, lower 2, median 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2.0;
}
