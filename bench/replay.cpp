// Replays the reference experiment (30 runs, seeds 1 to 30, Styblinski-Tang in
// 7 variables) through the library and prints what bench/compare-floor needs
// to match the floor to it:
//
//   generations G1 ... G30   the generation count of every run
//   draws N                  how many draws of the generator the runs made
//   negative-share P         the share of negative coordinates among the
//                            evaluated points (pow costs more for a negative base)
//
// The draws are counted by position in the generator's sequence (draws.h).
#include <cstdio>
#include <vector>

#include "deopt/demethod.h"
#include "deopt/detail/testproblems.h"
#include "draws.h"

using namespace deopt;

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

constexpr int kRuns = 30;
constexpr long long kMostDrawsPerRun = 100000000;  // far beyond a run's 1000-generation limit

}  // namespace

int main()
{
    long long negative = 0, coordinates = 0, draws = 0;
    std::vector<int> generations;
    for (unsigned seed = 1; seed <= kRuns; ++seed) {
        seedDraws(seed);
        SignCounter problem;
        DeMethod method(&problem);
        method.setObserver([](const GenerationReport&) { return false; });  // no progress lines
        method.Solve();
        const long long runDraws = drawsSinceSeed(seed, detail::threadGenerator, kMostDrawsPerRun);
        if (runDraws < 0) {
            fprintf(stderr, "replay: run %u made more than %lld draws\n", seed, kMostDrawsPerRun);
            return 1;
        }
        draws += runDraws;
        negative += problem.negative;
        coordinates += problem.coordinates;
        generations.push_back(method.getGenerations());
    }
    printf("generations");
    for (int g : generations)
        printf(" %d", g);
    printf("\ndraws %lld\nnegative-share %.4f\n", draws, static_cast<double>(negative) / coordinates);
    return 0;
}
