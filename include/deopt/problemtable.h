#pragma once

#include <string>
#include <vector>

#include "common.h"
#include "functionproblem.h"

namespace deopt {

/// One row of the test-problem suite: a box-constrained problem of the global
/// optimisation benchmark tables (Ali, Khompatraporn and Zabinsky, J. Global
/// Optim. 31, 2005; Jamil and Yang, 2013) with its known global minimum. The
/// minima and minimisers are the exact ones rounded to double, polished at 50
/// digits by tools/polish-minima, not the four to six digits of printed tables.
//
/// A problem of fixed size lists its box and its minimiser coordinate by
/// coordinate. A problem of any size n lists one coordinate's worth: its bounds
/// and its minimiser's coordinate stand for every coordinate, and its minimum is
/// n times minimumValue. That covers every scalable problem here: each is
/// minimised where all coordinates are equal, at a minimum proportional to n
/// (zero for all but Styblinski-Tang).
struct ProblemEntry {
    using Objective = double (*)(const Vector& x);  ///< reads x.size() coordinates
    using Gradient = Vector (*)(const Vector& x);  ///< its analytic gradient

    bool acceptsDimension(int n) const;  ///< whether the problem has a size n
    /// The accepted sizes as a listing shows them: "2", or "any n >= 2".
    std::string dimensionRule() const;

    /// The box, the minimum and a minimiser at size n; each throws
    /// std::invalid_argument when the problem does not accept n.
    Vector lower(int n) const;
    Vector upper(int n) const;  ///< the upper bounds at size n
    double minimum(int n) const;  ///< the known minimum at size n
    Vector minimiser(int n) const;  ///< a point where it is reached

    std::string name;        ///< the command-line name, e.g. "goldstein-price"
    std::string title;       ///< the name in prose, e.g. "Goldstein-Price"
    bool anyDimension;       ///< any n >= smallestDimension; otherwise exactly defaultDimension
    int smallestDimension;   ///< least n accepted (a fixed size for a fixed-size problem)
    int defaultDimension;    ///< n when none is given
    Vector lowerBound;       ///< lower bound per coordinate; one, for every coordinate, for any n
    Vector upperBound;       ///< upper bound, likewise
    Objective objective;     ///< f(x)
    Gradient gradient;       ///< the analytic grad f(x)
    double minimumValue;     ///< f(x*); for any n, f(x*) / n
    Vector minimiserPoint;   ///< x*; for any n, its one coordinate
};

/// Every problem, in listing order: styblinski-tang, cosine2, branin, camel6,
/// goldstein-price, hartman3, hartman6, shekel5, shekel7, shekel10, griewank,
/// rosenbrock, rastrigin, ackley.
const std::vector<ProblemEntry>& problemTable();

/// The row named `name`, or nullptr when there is none.
const ProblemEntry* findProblem(const std::string& name);

/// The problem of a row at size n: its box, objective and analytic gradient.
/// Throws std::invalid_argument when the row does not accept n.
FunctionProblem makeProblem(const ProblemEntry& entry, int n);

}  // namespace deopt
