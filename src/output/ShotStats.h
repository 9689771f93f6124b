// The brightness summary of a stored image: every 7th pixel of every 7th row, red byte only.
#pragma once

#include <cstdint>

struct ShotStats {
    double mean = 0.0;
    int peak = 0;
    std::uint64_t samples = 0;
};

// Walks BGRA rows rowPitch bytes apart; stops once more than 400000 samples were taken.
ShotStats ComputeShotStats(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                           std::uint32_t height);
