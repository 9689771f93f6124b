// Deterministic desktop-like frames for the benchmarks.
#include "BenchFrames.h"

#include <cmath>
#include <cstring>

namespace {

// Small fixed-seed generator so every run encodes the same picture.
struct Lcg {
    // The whole generator is this one value, so two generators started from the same seed yield
    // the same sequence.
    std::uint32_t state;
    std::uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The low eight bits
        // are dropped because they repeat with short periods.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Both ends are reachable. From seed 12345 the first call gives 14620 / 65535, about 0.223.
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

// Linear RGB in [0, 1] (times a highlight boost) of the scene at a pixel: a sky gradient, a noisy
// textured ground, a bright sun, and two flat interface panels.
void ScenePixel(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Lcg& rng,
                float rgb[3], float& boost) {
    const float u = static_cast<float>(x) / static_cast<float>(w);
    const float v = static_cast<float>(y) / static_cast<float>(h);
    boost = 1.0f;
    if (v < 0.55f) {
        rgb[0] = 0.20f + 0.30f * v;
        rgb[1] = 0.35f + 0.35f * v;
        rgb[2] = 0.80f - 0.20f * u;
    } else {
        // Only ground pixels draw a number, so the noise depends on the visiting order. Both frame
        // makers go row by row from the same seed and get the same scene.
        const float n = rng.Unit();
        rgb[0] = 0.25f + 0.25f * n;
        rgb[1] = 0.30f + 0.20f * n * (1.0f - u);
        rgb[2] = 0.10f + 0.10f * n;
    }
    const float dx = u - 0.75f;
    const float dy = v - 0.2f;
    // The radius is about 0.063 of each side, so the sun is an ellipse on a wide frame.
    if (dx * dx + dy * dy < 0.004f) {
        rgb[0] = rgb[1] = rgb[2] = 1.0f;
        boost = 12.5f;
    }
    // Panels come last and overwrite the colour but not boost. Neither touches the sun, which
    // starts near v = 0.137, so boost is still 1 here.
    if ((u < 0.25f && v > 0.85f) || (u > 0.8f && v > 0.05f && v < 0.12f)) {
        rgb[0] = 0.05f;
        rgb[1] = 0.05f;
        rgb[2] = 0.07f;
    }
}

std::uint8_t ToSrgbByte(float c) {
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    // Adding 0.5 rounds to nearest: the panels' 0.05 becomes 63, and 1.0 stays at 255.
    return static_cast<std::uint8_t>(s * 255.0f + 0.5f);
}

} // namespace

std::vector<std::uint8_t> MakeBgraFrame(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    Lcg rng{12345u};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            float rgb[3];
            float boost;
            ScenePixel(x, y, width, height, rng, rgb, boost);
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = ToSrgbByte(rgb[2]);
            p[1] = ToSrgbByte(rgb[1]);
            p[2] = ToSrgbByte(rgb[0]);
            p[3] = 255;
        }
    }
    return pixels;
}

std::vector<std::uint16_t> MakeHalfFrame(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height * 4);
    Lcg rng{12345u};
    const std::uint16_t one = FloatToHalf(1.0f);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            float rgb[3];
            float boost;
            ScenePixel(x, y, width, height, rng, rgb, boost);
            std::uint16_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // SDR white (200 nits) is 2.5 in scRGB.
            for (int c = 0; c < 3; ++c) {
                p[c] = FloatToHalf(rgb[c] * 2.5f * boost);
            }
            p[3] = one;
        }
    }
    return pixels;
}
