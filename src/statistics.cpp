#include "deopt/statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace deopt {

namespace {
constexpr double kFoundTolerance = 1e-6;  // a run within this of the minimum found it
}

bool reachesMinimum(double value, double minimum, double tolerance)
{
    return std::fabs(value - minimum) <= tolerance * (1 + std::fabs(minimum));
}

void Statistics::addProblem(Problem* p)
{
    addRun(p->getBesty(), p->getFunctionCalls());
}

void Statistics::addRun(double bestValue, int calls)
{
    bestValues.push_back(bestValue);
    functionCalls.push_back(calls);
}

void Statistics::setKnownMinimum(double minimum, double tol)
{
    minimumKnown = true;
    knownMinimum = minimum;
    tolerance = tol;
}

bool Statistics::found(double value, double lowest) const
{
    if (minimumKnown)
        return reachesMinimum(value, knownMinimum, tolerance);
    return std::fabs(value - lowest) < kFoundTolerance;
}

void Statistics::printStatistics()
{
    const int n = static_cast<int>(bestValues.size());
    printf("Executions: %4d\n===================\n", n);

    double minimum = kNoValue;
    int runsFound = 0;
    // With no run the average and the share are 0/0, a NaN.
    double average = 0.0 / n;
    if (n > 0) {
        // Thirty counts near the top of an int add up beyond it: the sum is 64-bit.
        int64_t sum = 0;
        minimum = bestValues[0];
        for (int r = 1; r <= n; ++r) {
            printf("RUN: %4d BEST VALUE: %20.10lg FUNCTION CALLS: %4d\n", r, bestValues[r - 1],
                   functionCalls[r - 1]);
            sum += functionCalls[r - 1];
            if (bestValues[r - 1] < minimum)
                minimum = bestValues[r - 1];
        }
        for (double v : bestValues) {
            if (found(v, minimum))
                ++runsFound;
        }
        average = static_cast<double>(sum) / n;
    }
    printf("Average Function calls: %20.2lf\n", average);
    printf("Minimum Function Value: %20.10lg\n", minimum);
    printf("Percent Minimum  Found: %20.2lf%%\n", runsFound * 100.0 / n);
}

}  // namespace deopt
