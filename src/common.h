#pragma once

#include <cstdlib>
#include <vector>

// A point, a gradient, a pair of bounds or a list of values.
using Vector = std::vector<double>;

// Stands for "no value yet": the best value before the first evaluation,
// and the threshold a tournament contestant must beat.
constexpr double kNoValue = 1e100;

// The C library generator's largest value; dividing by it maps a draw to [0, 1].
constexpr double kRandMax = 2147483647.0;

// One draw from the shared random source, scaled to [0, 1].
inline double uniformDraw()
{
    return rand() / kRandMax;
}
