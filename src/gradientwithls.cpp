#include "deopt/gradientwithls.h"

#include <cmath>

namespace deopt {

namespace {
constexpr double kInitialArmijoStep = 2.0;  // every Armijo search starts again from here
constexpr int kArmijoCountdown = 20;        // trial steps 1, 1/2, ..., 2^-18 at most
constexpr double kArmijoSlope = 0.001;      // sufficient-decrease factor
constexpr double kBracketLow = 0.9;         // golden and Fibonacci look within +-10% of the rate
constexpr double kBracketHigh = 1.1;
constexpr double kBracketTolerance = 1e-6;  // stop once the interior points are this close
constexpr double kGoldenLow = 0.3819660112501051;   // (3 - sqrt 5) / 2
constexpr double kGoldenHigh = 0.6180339887498949;  // (sqrt 5 - 1) / 2
constexpr double kOnePlusRoot5 = 3.23606797749979;
constexpr double kOneMinusRoot5 = -1.2360679774997898;
constexpr double kRoot5 = 2.23606797749979;
}  // namespace

GradientWithLS::GradientWithLS(Problem* p)
    : GradientDescent(p)
{
}

void GradientWithLS::updateRate()
{
    if (lineSearch == Polish::Golden || lineSearch == Polish::Fibonacci) {
        double a = kBracketLow * rate;
        double b = rate * kBracketHigh;
        if (lineSearch == Polish::Golden)
            goldenSearch(a, b);
        else
            fibonacciSearch(a, b);
        // The lower end of the final bracket, not its middle, becomes the rate.
        rate = a;
    } else {
        double h = kInitialArmijoStep;
        armijoSerch(h);
        rate = h;
    }
}

void GradientWithLS::setLineSearch(std::string s)
{
    setLineSearch(findPolish(s).value_or(Polish::Armijo));
}

void GradientWithLS::setLineSearch(Polish p)
{
    // A descent always searches its line: "no polish" is the caller's to decide.
    lineSearch = p == Polish::None ? Polish::Armijo : p;
}

std::string GradientWithLS::getLineSearch() const { return polishName(lineSearch); }

double GradientWithLS::fl(double h)
{
    const Vector g = problem.gradient(bestx);
    return lineValue(h, g);
}

double GradientWithLS::lineValue(double h, const Vector& g)
{
    // y = x - h g; the current point itself does not move.
    Vector y = bestx;
    for (size_t i = 0; i < bestx.size(); ++i)
        y[i] = y[i] - h * g[i];
    return problem.statFunmin(y);
}

double GradientWithLS::fib(int n)
{
    // F(m) = ((1 + sqrt 5)^m - (1 - sqrt 5)^m) / (2^m sqrt 5)
    // n + 1 is formed in double: in int it would overflow for n = INT_MAX.
    const double m = static_cast<double>(n) + 1;
    return (std::pow(kOnePlusRoot5, m) - std::pow(kOneMinusRoot5, m)) / (std::pow(2.0, m) * kRoot5);
}

void GradientWithLS::armijoSerch(double& h)
{
    // f0 is evaluated afresh rather than taken from besty, and counted.
    const double f0 = problem.statFunmin(bestx);
    // The current point stays put during the search, so its gradient and RMS
    // gradient are the same for every trial step: computed once.
    const Vector g = problem.gradient(bestx);
    // The decrease test scales with the RMS gradient G, not with |g|^2.
    const double G = problem.grms(bestx);
    int countdown = kArmijoCountdown;
    for (;;) {
        h = 0.5 * h;
        if (--countdown == 0)
            return;  // no step passed: h = 2^-19, never evaluated
        const double fh = lineValue(h, g);
        const double t = kArmijoSlope * h;
        // phi(h) <= f0 - 0.001 h G; a NaN trial value also ends the search.
        if (!(fh > f0 - G * t))
            return;
    }
}

void GradientWithLS::goldenSearch(double& a, double& b)
{
    const Vector g = problem.gradient(bestx);
    double L = b - a;
    double x1 = kGoldenLow * L + a;
    double x2 = L * kGoldenHigh + a;
    while (std::fabs(x1 - x2) >= kBracketTolerance) {
        narrowBracket(a, b, x1, x2, g);
        L = b - a;
        x1 = kGoldenLow * L + a;
        x2 = L * kGoldenHigh + a;
    }
}

void GradientWithLS::fibonacciSearch(double& a, double& b)
{
    const Vector g = problem.gradient(bestx);
    // Ratios F(k+1)/F(k+2): 2/3, 3/5, 5/8, ...
    int k = 2;
    for (;;) {
        const double r = fib(k) / fib(k + 1);
        k = k + 1;
        const double L = b - a;
        const double x1 = (1 - r) * L + a;
        const double x2 = L * r + a;
        // Written as "not at least the tolerance" so that a NaN bracket ends the
        // search, as it ends the golden search, instead of looping forever.
        if (!(std::fabs(x1 - x2) >= kBracketTolerance))
            return;
        narrowBracket(a, b, x1, x2, g);
    }
}

void GradientWithLS::narrowBracket(double& a, double& b, double x1, double x2, const Vector& g)
{
    // Both interior points are evaluated afresh: no value is reused between iterations.
    const double f1 = lineValue(x1, g);
    const double f2 = lineValue(x2, g);
    // A NaN value keeps the upper end and moves the lower one.
    if (f2 > f1)
        b = x2;
    else
        a = x1;
}

}  // namespace deopt
