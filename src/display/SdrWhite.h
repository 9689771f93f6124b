// The SDR reference white: the default, and the conversion from the level Windows reports.
#pragma once

// Used whenever the user's SDR content brightness cannot be read.
constexpr float kDefaultSdrWhiteNits = 200.0f;

// Windows reports SDRWhiteLevel in units where 1000 is 80 nits; a level that is not positive
// means no usable answer and gives the default.
float SdrWhiteNitsFromLevel(long long sdrWhiteLevel);
