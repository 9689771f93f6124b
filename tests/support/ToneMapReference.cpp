// CPU reference of the tone-mapper. Built with -ffp-contract=off so that no multiply and add fuse,
// as in the shader's own order of operations; the dither's sin uses the accurate library sinf.
#include "support/ToneMapReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Computes in float on the CPU what the tone-mapping pixel stage returns, for one pixel or a whole
// image. RefToneMapPixel joins the steps: the mode picks a copy or the HDR path, which filters
// non-finite input, decodes to multiples of SDR white, applies one of two curves, encodes to sRGB
// and adds dither. Alpha can carry a light code taken from the same decode at exposure 1.
// RefToneMapImage runs this over the upright output, finding each source texel through the
// rotation, and RefWorstStep compares the resulting bytes. No state is kept between calls.
constexpr float kM1 = 2610.0f / 16384.0f;
constexpr float kM2 = 2523.0f / 4096.0f * 128.0f;
constexpr float kC1 = 3424.0f / 4096.0f;
constexpr float kC2 = 2413.0f / 128.0f;
constexpr float kC3 = 2392.0f / 128.0f;

// BT.2020 to BT.709, rows applied to R, G, B.
constexpr float kBt2020To709[3][3] = {
    {1.6604910f, -0.5876411f, -0.0728499f},
    {-0.1245505f, 1.1328999f, -0.0083494f},
    {-0.0181508f, -0.1005789f, 1.1187297f},
};

float Saturate(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

float Frac(float v) {
    return v - std::floor(v);
}

} // namespace

// Code 0 gives num = 0 and so 0 nits; code 1 gives num = den = 0.1640625 and so 10,000. The floor
// under den prevents a zero or negative divisor for codes above 1, and the one under num keeps the
// base of pow from going negative.
float RefPQtoNits(float e) {
    const float p = std::pow(std::max(e, 0.0f), 1.0f / kM2);
    const float num = std::max(p - kC1, 0.0f);
    const float den = std::max(kC2 - kC3 * p, 1e-5f);
    return std::pow(num / den, 1.0f / kM1) * 10000.0f;
}

float RefToSRGB(float c) {
    c = Saturate(c);
    if (c <= 0.0031308f) {
        return 12.92f * c;
    }
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

RefColor RefDecode(const float sample[4], const RefConstants& k) {
    RefColor c = {};
    if (k.mode > 2.5f) {
        // With white at 200 nits, a sample of 2.5 is 200 nits and decodes to 1.0.
        c.r = sample[0] * 80.0f / k.whiteNits;
        c.g = sample[1] * 80.0f / k.whiteNits;
        c.b = sample[2] * 80.0f / k.whiteNits;
    } else {
        const float nits[3] = {RefPQtoNits(sample[0]), RefPQtoNits(sample[1]),
                               RefPQtoNits(sample[2])};
        float out[3] = {};
        for (int row = 0; row < 3; ++row) {
            const float* m = kBt2020To709[row];
            // The matrix is valid only for linear light, so it follows the PQ decoding.
            out[row] = (m[0] * nits[0] + m[1] * nits[1] + m[2] * nits[2]) / k.whiteNits;
        }
        c = {out[0], out[1], out[2]};
    }
    // Clamped after the matrix, since BT.2020 colours outside BT.709 come out of it with negative
    // components. The curves expect values of at least 0.
    c.r = std::max(c.r, 0.0f) * k.exposure;
    c.g = std::max(c.g, 0.0f) * k.exposure;
    c.b = std::max(c.b, 0.0f) * k.exposure;
    return c;
}

RefColor RefReinhard(RefColor c, const RefConstants& k) {
    const float w = std::max(k.peakNits / k.whiteNits, 1.0f);
    const float w2 = w * w;
    // Input w maps to 1: for a 1000-nit peak and 200-nit white, w = 5 and 5 * (1 + 5/25) / 6 = 1.
    // At w = 1 the curve is the identity.
    auto curve = [w2](float v) { return v * (1.0f + v / w2) / (1.0f + v); };
    return {curve(c.r), curve(c.g), curve(c.b)};
}

RefColor RefDesaturate(RefColor t) {
    const float mx = std::max(t.r, std::max(t.g, t.b));
    const float l = 0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b;
    // The blend is 0 up to 0.8, 0.12 at 1 and complete near 2.47. Greys do not change, because the
    // luma weights sum to 1.
    const float k = Saturate((mx - 0.8f) * 0.6f);
    return {t.r + (l - t.r) * k, t.g + (l - t.g) * k, t.b + (l - t.b) * k};
}

float RefNaturalShoulder(float m, float w) {
    // Without room above SDR white there is no shoulder; the shader gets the same from the
    // general form, where U = 1 makes g(u) = u.
    if (w <= 1.0f) {
        return std::min(m, 1.0f);
    }
    if (m <= kRefKnee) {
        return m;
    }
    const float s = 1.0f - kRefKnee;
    const float u = (m - kRefKnee) / s;
    const float bigU = (w - kRefKnee) / s;
    // For w = 5, bigU = 21, and m = 5 gives u = 21 and g = 21 * (1 + 21/441) / 22 = 1, so the peak
    // lands on white. The slope of g at 0 is 1, which joins the straight part without a kink.
    // Beyond w, g exceeds 1 and the min below holds it.
    const float g = u * (1.0f + u / (bigU * bigU)) / (1.0f + u);
    return std::min(kRefKnee + s * g, 1.0f);
}

RefColor RefNatural(RefColor c, const RefConstants& k) {
    const float w = std::max(k.peakNits / k.whiteNits, 1.0f);
    const float m = std::max(c.r, std::max(c.g, c.b));
    // One factor for all three channels keeps their ratios, and so the hue. The test avoids 0 / 0
    // for black.
    const float scale = m > 0.0f ? RefNaturalShoulder(m, w) / m : 0.0f;
    const RefColor t = {c.r * scale, c.g * scale, c.b * scale};
    // The mix starts at m = w and is complete at m = 4w: for w = 5, none at 5, half at 12.5, white
    // from 20 on.
    const float a = Saturate((m - w) / (3.0f * w));
    return {t.r + (1.0f - t.r) * a, t.g + (1.0f - t.g) * a, t.b + (1.0f - t.b) * a};
}

float RefDither(std::uint32_t x, std::uint32_t y) {
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    // Two products and a separate add, as the shader writes it.
    const float a = 12.9898f * px;
    const float b = 78.233f * py;
    const float arg = a + b;
    // The large factor magnifies rounding: an error of 0.00001 in the sine moves the product by
    // about 0.44. That is why the operations above must keep their order and precision.
    return Frac(std::sin(arg) * 43758.5453f);
}

float RefLightCode(const float sample[4], const RefConstants& k) {
    float finite[4] = {};
    bool white = false;
    for (int ch = 0; ch < 3; ++ch) {
        finite[ch] = std::isfinite(sample[ch]) ? sample[ch] : 0.0f;
        white = white || (std::isinf(sample[ch]) && sample[ch] > 0.0f);
    }
    // The decoded light before the exposure.
    RefConstants seen = k;
    seen.exposure = 1.0f;
    const RefColor c = RefDecode(finite, seen);
    // Not raised to at least 1 as in the curves, so the peak still gets code 1 when it lies below
    // SDR white.
    const float w = k.peakNits / k.whiteNits;
    float light =
        0.2126f * std::min(c.r, w) + 0.7152f * std::min(c.g, w) + 0.0722f * std::min(c.b, w);
    if (white) {
        light = w;
    }
    // Since log2(1 + light / offset) equals log2(light + offset) - log2(offset), light 0 gives 0
    // and light w gives 1. lightOffset must be above 0, which RefToneMapPixel checks before
    // calling.
    return Saturate(std::log2(1.0f + light / k.lightOffset) * RefLightScale(k));
}

float RefLightScale(const RefConstants& k) {
    // In double from the float constants, as the render pass fills the block.
    const double offset = k.lightOffset;
    const double range =
        std::log2(double(k.peakNits) / double(k.whiteNits) + offset) - std::log2(offset);
    return static_cast<float>(1.0 / range);
}

void RefToneMapPixel(const float sample[4], const RefConstants& k, std::uint32_t x, std::uint32_t y,
                     float out[4]) {
    // Has to come before the 1.5 test, which these modes would also pass, losing their alpha to
    // the constant 1.
    if (k.mode < -0.5f) {
        for (int ch = 0; ch < 4; ++ch) {
            out[ch] = sample[ch];
        }
        return;
    }
    out[3] = 1.0f;
    if (k.mode < 1.5f) {
        out[0] = sample[0];
        out[1] = sample[1];
        out[2] = sample[2];
        return;
    }
    // NaN and both infinities decode as 0; +infinity then makes the pixel white.
    float finite[4] = {};
    bool white = false;
    for (int ch = 0; ch < 3; ++ch) {
        finite[ch] = std::isfinite(sample[ch]) ? sample[ch] : 0.0f;
        white = white || (std::isinf(sample[ch]) && sample[ch] > 0.0f);
    }
    finite[3] = sample[3];
    const RefColor c = RefDecode(finite, k);
    RefColor t = k.curve > 0.5f ? RefNatural(c, k) : RefDesaturate(RefReinhard(c, k));
    // Applied after the curve, because the infinite component was decoded as 0 and would otherwise
    // leave the pixel dark or tinted.
    if (white) {
        t = {1.0f, 1.0f, 1.0f};
    }
    // Centred on 0, the dither moves a value by at most half an 8-bit step. It is added after the
    // sRGB encoding, where the target's steps are even.
    const float h = (RefDither(x, y) - 0.5f) / 255.0f;
    out[0] = Saturate(RefToSRGB(t.r) + h);
    out[1] = Saturate(RefToSRGB(t.g) + h);
    out[2] = Saturate(RefToSRGB(t.b) + h);
    if (k.lightOffset > 0.0f) {
        // Takes sample instead of finite, in which +infinity is already lost.
        out[3] = RefLightCode(sample, k);
    }
}

std::uint8_t RefToUnorm8(float v) {
    return static_cast<std::uint8_t>(std::lround(Saturate(v) * 255.0f));
}

RefSize RefRotatedSize(std::uint32_t rotation, std::uint32_t frameWidth,
                       std::uint32_t frameHeight) {
    if (rotation == 2 || rotation == 4) {
        return {frameHeight, frameWidth};
    }
    return {frameWidth, frameHeight};
}

RefTexel RefRotatedSource(std::uint32_t rotation, std::uint32_t frameWidth,
                          std::uint32_t frameHeight, std::uint32_t x, std::uint32_t y) {
    switch (rotation) {
    case 2:
        // For a 4 x 3 frame the output is 3 x 4: pixel (0, 0) shows texel (0, 2) and pixel (2, 3)
        // shows (3, 0). x and y must lie inside the rotated size, or the unsigned subtractions
        // wrap.
        return {y, frameHeight - 1 - x};
    case 3:
        return {frameWidth - 1 - x, frameHeight - 1 - y};
    case 4:
        return {frameWidth - 1 - y, x};
    default:
        return {x, y};
    }
}

std::vector<std::uint8_t> RefToneMapImage(const std::vector<float>& samples,
                                          std::uint32_t frameWidth, std::uint32_t frameHeight,
                                          const RefConstants& k, std::uint32_t rotation) {
    const RefSize size = RefRotatedSize(rotation, frameWidth, frameHeight);
    std::vector<std::uint8_t> bgra(std::size_t(size.width) * size.height * 4);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const RefTexel t = RefRotatedSource(rotation, frameWidth, frameHeight, x, y);
            float out[4] = {};
            // The texel index uses the frame's width, but x and y stay output coordinates because
            // the dither pattern belongs to the output pixel.
            RefToneMapPixel(&samples[(std::size_t(t.y) * frameWidth + t.x) * 4], k, x, y, out);
            std::uint8_t* p = &bgra[(std::size_t(y) * size.width + x) * 4];
            p[0] = RefToUnorm8(out[2]);
            p[1] = RefToUnorm8(out[1]);
            p[2] = RefToUnorm8(out[0]);
            p[3] = RefToUnorm8(out[3]);
        }
    }
    return bgra;
}

int RefWorstStep(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
        // One more than two bytes can differ, so a size mismatch exceeds every real result.
        return 256;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}
