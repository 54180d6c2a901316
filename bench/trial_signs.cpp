// Prints the share of negative coordinates among the points the experiment
// evaluates, for `floor --negative-share`: pow costs more for a negative base.
#include <cstdio>

#include "deopt/demethod.h"
#include "deopt/testproblems.h"

namespace {

// Test2nProblem(7), counting the signs of the coordinates it is evaluated at.
class SignCounter final : public Problem {
public:
    SignCounter() : Problem(kDimension)
    {
        Vector left = inner.getLeftMargin(), right = inner.getRightMargin();
        setLeftMargin(left);
        setRightMargin(right);
    }
    double funmin(Vector& x) override
    {
        for (int i = 0; i < kDimension; ++i) {
            negative += x[i] < 0;
            ++coordinates;
        }
        return inner.funmin(x);
    }
    Vector gradient(Vector& x) override { return inner.gradient(x); }

    static constexpr int kDimension = 7;
    long long negative = 0, coordinates = 0;

private:
    Test2nProblem inner{kDimension};
};

}  // namespace

int main()
{
    long long negative = 0, coordinates = 0;
    for (int seed = 1; seed <= 30; ++seed) {
        srand(seed);
        SignCounter problem;
        DeMethod method(&problem);
        method.Solve();
        negative += problem.negative;
        coordinates += problem.coordinates;
    }
    fprintf(stderr, "%.4f\n", static_cast<double>(negative) / coordinates);
    return 0;
}
