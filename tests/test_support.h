#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deopt/problem.h"

namespace deopt {

// How many draws `work` takes from the shared random source: after seedDraws(seed)
// and the work, the next drawInteger() tells its position in the seeded sequence.
inline int drawsMadeBy(const std::function<void()>& work, unsigned seed = 12345)
{
    constexpr int kLongestSearch = 10000000;
    seedDraws(seed);
    work();
    const int next = drawInteger();
    seedDraws(seed);
    for (int n = 0; n < kLongestSearch; ++n) {
        if (drawInteger() == next)
            return n;
    }
    return -1;
}

// Gives a problem the box [-bound, bound]^n.
inline void setBox(Problem& problem, int n, double bound)
{
    Vector left(n, -bound), right(n, bound);
    problem.setLeftMargin(left);
    problem.setRightMargin(right);
}

// f(x) = x[0] on the box [-10, 10]^n: values chosen by the test through the point.
class FirstCoordinateProblem final : public Problem {
public:
    explicit FirstCoordinateProblem(int n = 2) : Problem(n)
    {
        setBox(*this, n, 10.0);
    }
    double funmin(Vector& x) override { return x[0]; }
    Vector gradient(Vector& x) override
    {
        Vector g(x.size(), 0.0);
        g[0] = 1.0;
        return g;
    }
};

// f(x) = sum x_i^2 on [-10, 10]^n, with a gradient of the opposite sign.
// Every step "downhill" climbs, so no line-search trial ever passes.
class UphillProblem final : public Problem {
public:
    explicit UphillProblem(int n = 2) : Problem(n)
    {
        setBox(*this, n, 10.0);
    }
    double funmin(Vector& x) override
    {
        double sum = 0.0;
        for (double xi : x)
            sum += xi * xi;
        return sum;
    }
    Vector gradient(Vector& x) override
    {
        Vector g(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            g[i] = -2.0 * x[i];
        return g;
    }
};

// The two local minima of one Styblinski-Tang coordinate, 0.5 (x^4 - 16 x^2 + 5 x).
constexpr double kTest2nGlobalMinimum = -2.903534027771177;
constexpr double kTest2nLocalMinimum = 2.746801533890032;

// f(x) = value everywhere on [-1, 1]^n, with a zero gradient.
class FlatProblem final : public Problem {
public:
    explicit FlatProblem(int n, double constant = 0.0) : Problem(n), value(constant)
    {
        setBox(*this, n, 1.0);
    }
    double funmin(Vector&) override { return value; }
    Vector gradient(Vector& x) override { return Vector(x.size(), 0.0); }

private:
    double value;
};

// Evaluates another problem, over the same box, and records every point and value.
class RecordingProblem final : public Problem {
public:
    explicit RecordingProblem(Problem& recorded) : Problem(recorded.getDimension()), inner(recorded)
    {
        Vector left = recorded.getLeftMargin(), right = recorded.getRightMargin();
        setLeftMargin(left);
        setRightMargin(right);
    }
    double funmin(Vector& x) override
    {
        points.push_back(x);
        values.push_back(inner.funmin(x));
        return values.back();
    }
    Vector gradient(Vector& x) override { return inner.gradient(x); }

    std::vector<Vector> points;  // every evaluated point, in order
    Vector values;               // the values returned for them

private:
    Problem& inner;
};

// What `work` prints on standard output, line by line.
inline std::vector<std::string> printedLines(const std::function<void()>& work)
{
    testing::internal::CaptureStdout();
    work();
    std::istringstream printed(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace deopt
