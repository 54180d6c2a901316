#pragma once

#include <vector>

#include "random.h"

/// Every public name of deopt: the call that minimises, its options and
/// result, the ask-tell Solver, problems, and the method's classes.
namespace deopt {

/// A point, a gradient, a pair of bounds or a list of values.
using Vector = std::vector<double>;

/// Stands for "no value yet": the best value before the first evaluation,
/// and the threshold a tournament contestant must beat.
constexpr double kNoValue = 1e100;

/// The generator's largest value; dividing by it maps a draw to [0, 1].
constexpr double kRandMax = RandomGenerator::kMax;

/// One draw from the current thread's generator, scaled to [0, 1].
inline double uniformDraw()
{
    return drawInteger() / kRandMax;
}

}  // namespace deopt
