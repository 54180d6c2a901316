// A short run through deopt's library from a parent project: f(x) = (x - 1)^2
// on [-4, 4], whose minimum is at 1. Exits 1 when the answer is wrong.
#include <cmath>
#include <cstdio>

#include <deopt/minimise.h>

int main()
{
    const deopt::Result result =
        deopt::minimise([](const deopt::Vector& x) { return (x[0] - 1) * (x[0] - 1); }, {-4.0}, {4.0});
    const double x = result.x[0];
    std::printf("minimum at %.6f after %lld evaluations\n", x, result.evaluations);
    // The polish stops once |f'(x)| = 2 |x - 1| is below 1e-3.
    return std::fabs(x - 1) < 1e-3 ? 0 : 1;
}
