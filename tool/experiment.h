#pragma once

#include <string>

#include "deopt/common.h"

namespace deopt {

// The polish's move limit unless one is given. On the smooth problems of the
// table every polish converges within a few hundred moves, whichever line
// search; one at a minimum where the gradient does not vanish, such as
// Ackley's cone, would otherwise run until its evaluation counter is full,
// for minutes.
constexpr int kDefaultPolishMoves = 10000;

// What an experiment runs: a problem of the suite at a dimension, a range of
// seeds, and the method's settings. The defaults are the reference experiment.
struct ExperimentSettings {
    std::string problem = "styblinski-tang";  // a name of the problem table
    int dimension = 7;                        // number of variables
    int runs = 30;                            // seeds firstSeed .. firstSeed + runs - 1
    unsigned firstSeed = 1;
    int np = 0;                   // population size; 0 for the method's own (10 per variable)
    double f = 0.8;               // differential weight
    double cr = 0.9;              // crossover rate
    int maxGenerations = 1000;    // generation limit
    std::string polish = "armijo";  // the polish's line search, or "none"
    int polishMoves = kDefaultPolishMoves;  // the polish stops after this many moves
    double tolerance = 1e-6;      // success: |best - f*| <= tolerance (1 + |f*|)
};

// Whether two experiments run the same method on the same problem: every
// setting but the seeds agrees.
bool sameMethod(const ExperimentSettings& a, const ExperimentSettings& b);

// What one run leaves behind.
struct RunRecord {
    unsigned seed = 0;
    double bestValue = kNoValue;  // the lowest value evaluated in the run
    Vector bestPoint;             // where it was met
    int evaluations = 0;          // every evaluation of the run, the polish's included
    int generations = 0;
    bool success = false;         // whether bestValue reached the known minimum
    double seconds = 0.0;         // wall time of the run
    std::string progress;         // the run's progress lines, when asked for
    std::string trace;            // the run's trace rows, when asked for
};

// Which of a run's by-products to keep besides its figures.
struct RunOutputs {
    bool progress = false;  // the progress lines
    bool trace = false;     // one trace row per generation and one for the polish
};

// The header of the trace rows that RunRecord::trace holds.
extern const char* const kTraceHeader;

// The settings with the method's defaults filled in: np becomes the
// population size the method takes for this problem.
ExperimentSettings resolveDefaults(const ExperimentSettings& settings);

// One run of the experiment from `seed`, on the calling thread's generator.
// The settings must be valid: a problem of the table at a dimension it accepts.
RunRecord runOnce(const ExperimentSettings& settings, unsigned seed, RunOutputs outputs);

// The known minimum of the experiment's problem at its dimension.
double knownMinimum(const ExperimentSettings& settings);

}  // namespace deopt
