#include "deopt/functionproblem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace deopt {

namespace {
// cbrt(machine epsilon): the relative step of central differences.
const double kRelativeStep = std::cbrt(std::numeric_limits<double>::epsilon());
}

FunctionProblem::FunctionProblem(const Vector& lower, const Vector& upper, Objective f, Gradient g)
    : Problem(static_cast<int>(lower.size())), objective(std::move(f)), analyticGradient(std::move(g))
{
    if (upper.size() != lower.size())
        throw std::invalid_argument("the lower and upper bounds differ in length");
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
    return analyticGradient ? analyticGradient(x) : centralDifferences(x);
}

bool FunctionProblem::hasAnalyticGradient() const
{
    return static_cast<bool>(analyticGradient);
}

Vector FunctionProblem::centralDifferences(const Vector& x) const
{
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
