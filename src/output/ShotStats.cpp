// The brightness summary of a stored image, sampled sparsely so it costs little at any size.
#include "output/ShotStats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::uint64_t kStep = 7;
constexpr std::uint64_t kSampleCap = 400000;
} // namespace

ShotStats ComputeShotStats(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                           std::uint32_t height) {
    double sum = 0.0;
    int peak = 0;
    std::uint64_t count = 0;
    // 64-bit positions: neither the step past the last row nor the byte offset can wrap.
    for (std::uint64_t row = 0; row < height && count <= kSampleCap; row += kStep) {
        const std::uint8_t* line = pixels + row * rowPitch;
        for (std::uint64_t column = 0; column < width; column += kStep) {
            // The red byte of a BGRA pixel.
            const int sample = line[column * 4 + 2];
            sum += sample;
            if (sample > peak) {
                peak = sample;
            }
            ++count;
            if (count > kSampleCap) {
                break;
            }
        }
    }
    ShotStats stats;
    stats.mean = count != 0 ? sum / static_cast<double>(count) : 0.0;
    stats.peak = peak;
    stats.samples = count;
    return stats;
}

int StoredSdrWhite(float whiteNits, float peakNits, float exposure, ToneCurve curve) {
    // SDR white is 1 in the curve's units; the exposure scales it first.
    const float c = 1.0f * exposure;
    const float w = std::max(peakNits / whiteNits, 1.0f);
    float t = 0.0f;
    if (curve == ToneCurve::Natural) {
        // A grey is its own largest channel: the knee's shoulder, then the whitening past the
        // peak, which leaves a grey grey.
        constexpr float kKnee = 0.8f;
        constexpr float kSpan = 1.0f - kKnee;
        const float u = (std::max(c, kKnee) - kKnee) / kSpan;
        const float top = (w - kKnee) / kSpan;
        const float g = u * (1.0f + u / (top * top)) / (1.0f + u);
        t = std::min(c <= kKnee ? c : kKnee + kSpan * g, 1.0f);
        const float a = std::clamp((c - w) / (3.0f * w), 0.0f, 1.0f);
        t = t + (1.0f - t) * a;
    } else {
        t = c * (1.0f + c / (w * w)) / (1.0f + c);
        // A grey is its own luma, so the highlight desaturation leaves it as it is.
    }
    t = std::clamp(t, 0.0f, 1.0f);
    const float encoded = t <= 0.0031308f ? 12.92f * t : 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255.0f));
}
