#include "deopt/detail/testproblems.h"

#include <cmath>

namespace deopt {

double cosine2(const Vector& x)
{
    const double a = x[0];
    const double b = x[1];
    return (a * a + b * b) - std::cos(18 * a) - std::cos(18 * b);
}

Vector cosine2Gradient(const Vector& x)
{
    const double a = x[0];
    const double b = x[1];
    return Vector{(a + a) + std::sin(18 * a) * 18, (b + b) + std::sin(18 * b) * 18};
}

RastriginProblem::RastriginProblem()
    : Problem(2)
{
    Vector left{-1.0, -1.0};
    Vector right{1.0, 1.0};
    setLeftMargin(left);
    setRightMargin(right);
}

double RastriginProblem::funmin(Vector& x)
{
    return cosine2(x);
}

Vector RastriginProblem::gradient(Vector& x)
{
    return cosine2Gradient(x);
}

namespace {
constexpr double kTest2nBound = 5.0;
}

double styblinskiTang(const Vector& x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        // 0.5 (x^4 - 16 x^2 + 5 x), the fourth power by pow as the reference runs do.
        sum += 0.5 * ((std::pow(xi, 4.0) - (xi * xi) * 16) + xi * 5);
    }
    return sum;
}

Vector styblinskiTangGradient(const Vector& x, int n)
{
    Vector g(n);
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        // 0.5 (4 x^3 - 32 x + 5)
        g[i] = 0.5 * ((std::pow(xi, 3.0) * 4 - xi * 32) + 5);
    }
    return g;
}

Test2nProblem::Test2nProblem(int n)
    : Problem(n)
{
    Vector left(n, -kTest2nBound);
    Vector right(n, kTest2nBound);
    setLeftMargin(left);
    setRightMargin(right);
}

double Test2nProblem::funmin(Vector& x)
{
    return styblinskiTang(x, getDimension());
}

Vector Test2nProblem::gradient(Vector& x)
{
    return styblinskiTangGradient(x, getDimension());
}

}  // namespace deopt

#ifndef DEOPT_NO_ENTRY_POINT
#include <cstdio>

#include "commandline.h"
#include "commands.h"

// Parse, then run: with no arguments, the reference experiment (thirty runs on
// the 7-variable Styblinski-Tang problem, seeds 1 to 30, then the report).
int main(int argc, char** argv)
{
    deopt::tool::CommandLine command;
    std::optional<int> status = deopt::tool::parseCommandLine(argc, argv, command);
    if (!status)
        status = deopt::tool::runCommand(command);

    // Standard output is buffered: a full disk or a closed pipe may only show on
    // the flush, after the results or after --help.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "deopt: writing the results to standard output failed\n");
        return 1;
    }
    return *status;
}
#endif

