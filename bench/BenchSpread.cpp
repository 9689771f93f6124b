// Median and range of repeated timings.
#include "BenchSpread.h"

#include <algorithm>
#include <cstdio>

// Sorts its own copy of the timings to get median and range, averaging the two middle values for
// an even count and giving zeros for none, and prints them without decimals from 100 up.
Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    s.min = v.front();
    s.max = v.back();
    return s;
}

std::string Cell(const Spread& s) {
    char text[64];
    if (s.median >= 100.0) {
        std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", s.median, s.min, s.max);
    } else {
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", s.median, s.min, s.max);
    }
    return text;
}
