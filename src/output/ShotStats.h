// The brightness summary of a stored image: every 7th pixel of every 7th row, red byte only.
#pragma once

#include "tonemap/ToneCurve.h"

#include <cstdint>

struct ShotStats {
    double mean = 0.0;
    int peak = 0;
    std::uint64_t samples = 0;
};

// Walks BGRA rows rowPitch bytes apart; stops once more than 400000 samples were taken.
ShotStats ComputeShotStats(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                           std::uint32_t height);

// The 8-bit value the tone curve stores an area at SDR white as, before the dither's half step,
// with the curve's white, peak and exposure: 191 for 200 and 1000 nits at exposure 1, 255 once
// the exposure lifts white to the peak. The shader's arithmetic for a grey at SDR white.
int StoredSdrWhite(float whiteNits, float peakNits, float exposure,
                   ToneCurve curve = ToneCurve::Reinhard);
