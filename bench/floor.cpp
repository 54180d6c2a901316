// The cost floor of the experiment: the work the algorithm cannot do without
// (draws of deopt's generator, pow, printf) for given generation counts, and as
// little else as possible.
//
//   floor [--extra-draws N] [--negative-share P] [--count-draws] G1 G2 ... Gn
//
// Run r makes G_r generations after seedDraws(r): 70 initial members, each 7 draws
// and one evaluation; per generation 70 trials, each 12 tournament draws, 1
// crossover-index draw, 7 crossover draws and one evaluation; then one progress line.
//
// Two options match the floor to what a real run must do beyond that:
//   --extra-draws N     N more draws, spread evenly over all trials: the donor
//                       tournaments drawn again because two winners coincided.
//   --negative-share P  trial coordinates are negative with probability P
//                       (default 0.5: uniform in the box). pow costs more for a
//                       negative base, and a converging population sits mostly
//                       at the negative minimum of every coordinate.
// --count-draws prints on standard error how many draws the runs made, counted
// by position in the generator's sequence (draws.h); timed runs leave it out.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deopt/random.h"
#include "draws.h"

using namespace deopt;

namespace {

constexpr int kDimension = 7;
constexpr int kMembers = 10 * kDimension;
constexpr int kTrialDraws = 3 * 4 + 1;  // three tournaments of four, then the crossover index
constexpr double kBound = 5.0;
constexpr double kRandMax = RandomGenerator::kMax;

// Styblinski-Tang, as the program evaluates it.
double evaluate(const double* x)
{
    double sum = 0.0;
    for (int i = 0; i < kDimension; ++i)
        sum += 0.5 * ((std::pow(x[i], 4.0) - (x[i] * x[i]) * 16) + x[i] * 5);
    return sum;
}

// A point from one draw per coordinate, x_j = (u_j - P) s: negative with
// probability P, and for P = 0.5 uniform in the box (s = 10). The map costs what
// the box sampling costs, so the share changes only what pow is given.
double drawAndEvaluate(double* x, double negativeShare, double scale)
{
    for (int j = 0; j < kDimension; ++j)
        x[j] = (drawInteger() / kRandMax - negativeShare) * scale;
    return evaluate(x);
}

int usage()
{
    fprintf(stderr, "usage: floor [--extra-draws N] [--negative-share P] [--count-draws] G1 G2 ... Gn\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long long extraDraws = 0;
    double negativeShare = 0.5;
    bool countDraws = false;
    std::vector<int> generations;
    for (int a = 1; a < argc; ++a) {
        if (strcmp(argv[a], "--extra-draws") == 0 && a + 1 < argc)
            extraDraws = atoll(argv[++a]);
        else if (strcmp(argv[a], "--negative-share") == 0 && a + 1 < argc)
            negativeShare = atof(argv[++a]);
        else if (strcmp(argv[a], "--count-draws") == 0)
            countDraws = true;
        else if (atoi(argv[a]) > 0)
            generations.push_back(atoi(argv[a]));
        else
            return usage();
    }
    if (generations.empty() || extraDraws < 0 || !(negativeShare > 0 && negativeShare < 1))
        return usage();

    long long trials = 0;
    for (int g : generations)
        trials += static_cast<long long>(g) * kMembers;

    // The larger side of the split spans the whole bound.
    const double scale = kBound / std::fmax(negativeShare, 1 - negativeShare);
    const double uniformScale = 2 * kBound;
    double x[kDimension];
    long long trial = 0, extraMade = 0, draws = 0;
    for (size_t run = 0; run < generations.size(); ++run) {
        seedDraws(static_cast<unsigned>(run + 1));
        double best = 1e100;
        for (int i = 0; i < kMembers; ++i)
            best = std::fmin(best, drawAndEvaluate(x, 0.5, uniformScale));
        for (int iter = 1; iter <= generations[run]; ++iter) {
            for (int i = 0; i < kMembers; ++i) {
                // Spread the extra draws evenly: after this trial, extraDraws * trial / trials made.
                // A draw whose value is unused still advances the generator's state.
                const long long extraDue = extraDraws * ++trial / trials;
                for (; extraMade < extraDue; ++extraMade)
                    drawInteger();
                for (int t = 0; t < kTrialDraws; ++t)
                    drawInteger();
                best = std::fmin(best, drawAndEvaluate(x, negativeShare, scale));
            }
            printf("DE. ITER=%4d BESTVALUE=%20.10lg\n", iter, best);
        }
        if (countDraws)
            draws += drawsSinceSeed(static_cast<unsigned>(run + 1), detail::threadGenerator, 1LL << 40);
    }
    if (countDraws)
        fprintf(stderr, "%lld\n", draws);
    return 0;
}
