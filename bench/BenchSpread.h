// The spread of a benchmark's repeated timings, and how the tables print it.
#pragma once

#include <string>
#include <vector>

struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Spread SpreadOf(std::vector<double> v);

// "12.3 (11.9-13.0)": median, then the range over the repetitions.
std::string Cell(const Spread& s);
