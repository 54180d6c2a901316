#pragma once

#include "deopt/problem.h"

namespace deopt {

// The test objectives. They are defined beside the program's entry point,
// which runs the experiment on Test2nProblem(7).

// The formulas of the two classes below, as free functions: the problem table
// (problemtable.h) evaluates its styblinski-tang and cosine2 rows through them
// too, so each formula is written once and the rows reproduce the classes bit
// for bit.

/// f(a, b) = a^2 + b^2 - cos(18a) - cos(18b), with a = x[0], b = x[1].
double cosine2(const Vector& x);
/// grad f(a, b) = (2a + 18 sin(18a), 2b + 18 sin(18b)).
Vector cosine2Gradient(const Vector& x);

/// f(x) = sum_{i<n} 0.5 (x_i^4 - 16 x_i^2 + 5 x_i), from the first n coordinates.
double styblinskiTang(const Vector& x, int n);
/// df/dx_i = 0.5 (4 x_i^3 - 32 x_i + 5), i < n.
Vector styblinskiTangGradient(const Vector& x, int n);

/// f(a, b) = a^2 + b^2 - cos(18a) - cos(18b) on [-1, 1]^2: many local minima,
/// the global one -2 at the origin. Only the first two coordinates are read.
class RastriginProblem final : public Problem {
public:
    RastriginProblem();
    double funmin(Vector& x) override;  ///< f at x
    Vector gradient(Vector& x) override;  ///< grad f at x
};

/// Styblinski-Tang: f(x) = sum_i 0.5 (x_i^4 - 16 x_i^2 + 5 x_i) on [-5, 5]^n.
/// Reads `dimension` coordinates of its argument.
class Test2nProblem final : public Problem {
public:
    explicit Test2nProblem(int n);  ///< the problem of n variables
    double funmin(Vector& x) override;  ///< f at x
    Vector gradient(Vector& x) override;  ///< grad f at x
};

}  // namespace deopt
