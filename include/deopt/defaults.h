#pragma once

namespace deopt::defaults {

// The method's settings as it is defined, declared once: Options, DeMethod,
// the descent, the program's settings and the Python module take them from here.
// Options' polish differs: L-BFGS-B, with the budget and factr below, which
// cost far fewer evaluations than the method's steepest descent
// (referenceOptions(), the program's reference experiment).

constexpr int populationPerVariable = 10;  ///< NP = 10 x the number of variables
constexpr double f = 0.8;                  ///< differential weight
constexpr double cr = 0.9;                 ///< crossover rate
constexpr int maxGenerations = 1000;       ///< generation limit
constexpr double spread = 1e-4;            ///< converged once the population's values span less
constexpr double polishTolerance = 1e-3;   ///< the polish stops below this RMS gradient
/// The polish's move limit in minimise and the program. On the smooth problems
/// of the suite every polish converges within a few hundred moves; one at a
/// minimum where the gradient does not vanish, such as Ackley's cone, would
/// otherwise run until its evaluation counter is full, for minutes.
constexpr int polishMoves = 10000;
/// Options' own polish budget, in evaluations, and L-BFGS-B's factr: the
/// L-BFGS-B polish stops at machine precision rather than SciPy's 1e7 x
/// epsilon, and at most 1000 evaluations are spent on it. On BBOB at 10^4 n
/// this reaches 1e-8 in more runs than the Armijo polish or factr 1e7, with
/// half the evaluations on the suite (docs/polish.md).
constexpr long long polishMaxEvaluations = 1000;
constexpr double lbfgsbFactr = 10;
constexpr unsigned seed = 1;               ///< the first seed

}  // namespace deopt::defaults
