#pragma once

#include <vector>

#include "problem.h"

// One record per optimisation run (the problem's best value and evaluation
// count) and the experiment's report.
class Statistics {
public:
    // Records the problem's best value and evaluation count; only reads it.
    void addProblem(Problem* p);
    // Records one run's figures directly.
    void addRun(double bestValue, int evaluations);

    // One line per run, then the average count, the lowest value of all runs and
    // the share of runs that came within 1e-6 of it.
    void printStatistics();

private:
    Vector bestValues;               // run r's best value at index r - 1
    std::vector<int> functionCalls;  // run r's evaluation count at index r - 1
};
