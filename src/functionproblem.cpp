#include "deopt/functionproblem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace deopt {

namespace {
// cbrt(machine epsilon): the relative step of central differences.
const double kRelativeStep = std::cbrt(std::numeric_limits<double>::epsilon());

std::string text(double value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}
}

FunctionProblem::FunctionProblem(const Vector& lower, const Vector& upper, Objective f, Gradient g)
    : Problem(static_cast<int>(lower.size())), objective(std::move(f)), analyticGradient(std::move(g))
{
    if (upper.size() != lower.size())
        throw std::invalid_argument("the lower and upper bounds differ in length: " +
                                    std::to_string(lower.size()) + " and " + std::to_string(upper.size()));
    for (size_t i = 0; i < lower.size(); ++i) {
        const std::string bound = "bound " + std::to_string(i) + ": ";
        if (!std::isfinite(lower[i]) || !std::isfinite(upper[i]))
            throw std::invalid_argument(bound + "[" + text(lower[i]) + ", " + text(upper[i]) +
                                        "] is not finite; bounds are finite numbers");
        if (lower[i] > upper[i])
            throw std::invalid_argument(bound + "the lower bound " + text(lower[i]) + " lies above the upper bound " +
                                        text(upper[i]));
    }
    if (!objective)
        throw std::invalid_argument("the objective is empty");
    Vector left = lower, right = upper;
    setLeftMargin(left);
    setRightMargin(right);
}

double FunctionProblem::funmin(Vector& x)
{
    return objective(x);
}

Vector FunctionProblem::gradient(Vector& x)
{
    if (!analyticGradient)
        return centralDifferences(x);
    ++gradientCalls;
    Vector g = analyticGradient(x);
    // Callers read one entry per variable.
    if (g.size() != x.size())
        throw std::invalid_argument("the gradient has " + std::to_string(g.size()) + " entries for " +
                                    std::to_string(x.size()) + " variables");
    return g;
}

bool FunctionProblem::hasAnalyticGradient() const
{
    return static_cast<bool>(analyticGradient);
}

long long FunctionProblem::getGradientCalls() const { return gradientCalls; }

Vector FunctionProblem::centralDifferences(const Vector& x)
{
    constexpr int kCallsPerVariable = 2;
    spendEvaluations(kCallsPerVariable * static_cast<int>(x.size()));
    Vector g(x.size());
    Vector shifted = x;
    for (size_t i = 0; i < x.size(); ++i) {
        const double h = kRelativeStep * std::max(1.0, std::fabs(x[i]));
        // Divide by the distance actually stepped, which rounding may make differ from 2h.
        const double upper = x[i] + h;
        const double lower = x[i] - h;
        shifted[i] = upper;
        const double up = objective(shifted);
        shifted[i] = lower;
        const double down = objective(shifted);
        shifted[i] = x[i];
        g[i] = (up - down) / (upper - lower);
    }
    return g;
}

}  // namespace deopt
