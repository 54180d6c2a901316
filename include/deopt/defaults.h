#pragma once

namespace deopt::defaults {

// The method's settings as it is defined, declared once: Options, DeMethod,
// the descent, the program's settings and the Python module take them from here.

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
constexpr unsigned seed = 1;               ///< the first seed

}  // namespace deopt::defaults
