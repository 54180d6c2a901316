#pragma once

#include "problem.h"

// The test objectives. They are defined beside the program's entry point,
// which runs the experiment on Test2nProblem(7).

// f(a, b) = a^2 + b^2 - cos(18a) - cos(18b) on [-1, 1]^2: many local minima,
// the global one -2 at the origin. Only the first two coordinates are read.
class RastriginProblem final : public Problem {
public:
    RastriginProblem();
    double funmin(Vector& x) override;
    Vector gradient(Vector& x) override;
};

// Styblinski-Tang: f(x) = sum_i 0.5 (x_i^4 - 16 x_i^2 + 5 x_i) on [-5, 5]^n.
// Reads `dimension` coordinates of its argument.
class Test2nProblem final : public Problem {
public:
    explicit Test2nProblem(int n);
    double funmin(Vector& x) override;
    Vector gradient(Vector& x) override;
};
