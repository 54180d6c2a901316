#include "deopt/detail/statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>

namespace deopt {

namespace {
constexpr double kFoundTolerance = 1e-6;  // a run within this of the minimum found it
constexpr int kLongestLine = 128;         // a report line, a value of 308 digits aside

// One line of the report, formatted as printf would print it.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char line[kLongestLine];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return std::string(line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}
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
    fputs(report().c_str(), stdout);
}

std::string Statistics::report() const
{
    const int n = static_cast<int>(bestValues.size());
    std::string text = formatted("Executions: %4d\n===================\n", n);

    double minimum = kNoValue;
    int runsFound = 0;
    // With no run the average and the share are 0/0, a NaN.
    double average = 0.0 / n;
    if (n > 0) {
        // Thirty counts near the top of an int add up beyond it: the sum is 64-bit.
        int64_t sum = 0;
        minimum = bestValues[0];
        for (int r = 1; r <= n; ++r) {
            text += formatted("RUN: %4d BEST VALUE: %20.10lg FUNCTION CALLS: %4d\n", r, bestValues[r - 1],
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
    text += formatted("Average Function calls: %20.2lf\n", average);
    text += formatted("Minimum Function Value: %20.10lg\n", minimum);
    text += formatted("Percent Minimum  Found: %20.2lf%%\n", runsFound * 100.0 / n);
    return text;
}

}  // namespace deopt
