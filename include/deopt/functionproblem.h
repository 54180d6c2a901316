#pragma once

#include <functional>

#include "problem.h"

namespace deopt {

// A problem made of callables: the way to minimise a function without writing
// a class. The objective and the optional gradient read the point's entries;
// the box gives the dimension. Without an analytic gradient, central
// differences stand in for it:
//   g_i = (f(x + h_i e_i) - f(x - h_i e_i)) / (2 h_i),   h_i = cbrt(eps) max(1, |x_i|),
// a step that balances the O(h^2) truncation error against the rounding error
// eps |f| / h. These evaluations are not counted: like any gradient, they are
// not evaluations of the search.
class FunctionProblem final : public Problem {
public:
    using Objective = std::function<double(const Vector& x)>;
    using Gradient = std::function<Vector(const Vector& x)>;

    // Throws std::invalid_argument when the bounds differ in length or the
    // objective is empty.
    FunctionProblem(const Vector& lower, const Vector& upper, Objective objective,
                    Gradient gradient = nullptr);

    double funmin(Vector& x) override;
    Vector gradient(Vector& x) override;

    bool hasAnalyticGradient() const;

private:
    Vector centralDifferences(const Vector& x) const;

    Objective objective;        // f(x)
    Gradient analyticGradient;  // grad f(x), or empty for central differences
};

}  // namespace deopt
