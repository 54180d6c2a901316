#pragma once

#include <string>
#include <vector>

#include "deopt/problem.h"

namespace deopt {

/// Whether a run's best value reached a known minimum f*: within the tolerance
/// T both absolutely and relative to the minimum's size,
///   |value - f*| <= T (1 + |f*|).
bool reachesMinimum(double value, double minimum, double tolerance);

/// One record per optimisation run (the best value and the evaluation count)
/// and the experiment's report.
class Statistics {
public:
    /// Records the problem's best value and evaluation count; only reads it.
    void addProblem(Problem* p);
    /// Records a run's figures directly.
    void addRun(double bestValue, int functionCalls);

    /// Without a known minimum a run counts as found when it came within 1e-6 of
    /// the lowest value of all runs; with one, when it reached that minimum.
    void setKnownMinimum(double minimum, double tolerance);

    /// One line per run, then the average count, the lowest value of all runs and
    /// the share of runs that found the minimum.
    void printStatistics();
    /// The same report as text, for a caller that writes it elsewhere.
    std::string report() const;

private:
    bool found(double value, double lowest) const;

    Vector bestValues;               ///< run r's best value at index r - 1
    std::vector<int> functionCalls;  ///< run r's evaluation count at index r - 1
    bool minimumKnown = false;       ///< whether success is judged against knownMinimum
    double knownMinimum = 0.0;       ///< the problem's global minimum, when known
    double tolerance = 0.0;          ///< how near a run must come to it
};

}  // namespace deopt
