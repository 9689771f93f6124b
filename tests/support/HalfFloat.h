// IEEE half floats for test frames in R16G16B16A16_FLOAT: encoding with rounding to nearest even
// and exact decoding.
#pragma once

#include <cstdint>

// Rounds to the nearest half (ties to even); values below the normal range flush to zero and
// values beyond it become infinity.
std::uint16_t FloatToHalf(float value);

// Exact value of a finite half.
float HalfToFloat(std::uint16_t half);
