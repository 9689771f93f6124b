// IEEE half floats for test frames in R16G16B16A16_FLOAT: encoding with rounding to nearest even
// and exact decoding.
#pragma once

#include <cstdint>

// Rounds to the nearest half (ties to even); values below the normal range flush to zero and
// values beyond it become infinity; infinities stay, NaN becomes a quiet NaN.
std::uint16_t FloatToHalf(float value);

// Exact value of a half: a finite one's, infinity or NaN.
float HalfToFloat(std::uint16_t half);
