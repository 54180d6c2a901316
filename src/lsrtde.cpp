#include "lsrtde.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "boxpoint.h"

namespace deopt::detail {

namespace {
constexpr double kFirstCr = 1.0;         // every slot's M_CR at the start
constexpr double kCrDeviation = 0.05;    // of CR's Normal draw
constexpr double kFDeviation = 0.02;     // of F's Normal draw
constexpr double kFBase = 0.4, kFRange = 0.25, kFSlope = 5.0;  // mean F = 0.4 + 0.25 tanh(5 SR)
constexpr double kPoolShare = 0.7, kPoolDecay = 7.0;  // pool = 0.7 NP e^(-7 SR)
constexpr double kRankDecay = 3.0;       // rank weight e^(-3 k / NP)

MemoryRules crMemory(int slots)
{
    // F does not come from the memory: its row stays unused.
    return {slots, 0.0, kFirstCr, false, true, false};
}

// 20 per variable, formed in 64 bits and held to what an int counts.
int ownPopulation(int dimension)
{
    return static_cast<int>(std::min<long long>(static_cast<long long>(Lsrtde::kPopulationPerVariable) * dimension,
                                                INT_MAX));
}
}  // namespace

Lsrtde::Lsrtde(Problem* p, const Options& options)
    : AdaptiveDe(p, options, ownPopulation(p->getDimension())),
      memory(crMemory(options.historySize > 0 ? options.historySize : kHistorySize))
{
}

int Lsrtde::firstPopulation(int dimension, long long budget)
{
    return budgetedPopulation(ownPopulation(dimension), dimension, budget);
}

double Lsrtde::meanF(double sr)
{
    return kFBase + kFRange * std::tanh(kFSlope * sr);
}

int Lsrtde::pBestPool(int np, double sr)
{
    return std::max(2, static_cast<int>(np * kPoolShare * std::exp(-kPoolDecay * sr)));
}

int Lsrtde::beginGeneration()
{
    const int np = startGeneration();
    if (np == 0)
        return 0;
    pCount = pBestPool(np, successRate);
    fMean = meanF(successRate);
    rankWeights.resize(static_cast<size_t>(np));
    double total = 0.0;
    for (int k = 0; k < np; ++k) {
        total += std::exp(-kRankDecay * k / np);
        rankWeights[static_cast<size_t>(k)] = total;
    }
    return np;
}

double Lsrtde::redrawRepair(double v, double lower, double upper)
{
    if (v >= lower && v <= upper)
        return v;
    // Out of the box, or NaN (infinite steps in a box as wide as the doubles).
    return pointBetween(lower, upper, uniformDraw());
}

int Lsrtde::drawByRank() const
{
    // The first rank whose cumulative weight passes u, by a binary search that
    // halves the range with a conditional move rather than a branch: the
    // comparisons with a random u would mispredict half the time.
    const double u = uniformDraw() * rankWeights.back();
    const double* base = rankWeights.data();
    size_t length = rankWeights.size();
    while (length > 1) {
        const size_t half = length / 2;
        base = base[half - 1] <= u ? base + half : base;
        length -= half;
    }
    const size_t rank = static_cast<size_t>(base - rankWeights.data()) + (*base <= u ? 1 : 0);
    return order[std::min(rank, order.size() - 1)];
}

void Lsrtde::makeTrial(int i, Vector& trial)
{
    const size_t m = static_cast<size_t>(i);
    const int np = population.size();
    const int r = drawInteger() % memory.slots();
    // CR and F's first try share one Box-Muller pair: each Normal costs a
    // logarithm and a cosine, a third of the trial's own work.
    double zCr, zF;
    standardNormalPair(zCr, zF);
    const double cr = std::min(1.0, std::max(0.0, memory.crOf(r) + kCrDeviation * zCr));
    double f = fMean + kFDeviation * zF;
    while (f < 0.0 || f > 1.0)
        f = normalDraw(fMean, kFDeviation);
    int pbest, r1, r2;
    do {
        pbest = order[static_cast<size_t>(drawInteger() % pCount)];
    } while (pbest == i);
    do {
        r1 = drawByRank();
    } while (r1 == pbest);
    do {
        r2 = drawInteger() % np;
    } while (r2 == pbest || r2 == r1);
    const int n = problem->getDimension();
    const int forced = drawInteger() % n;

    const Vector& x = population.point(i);
    const Vector& best = population.point(pbest);
    const Vector& a = population.point(r1);
    const Vector& b = population.point(r2);
    const Vector& lower = problem->lowerBounds();
    const Vector& upper = problem->upperBounds();
    const bool boxed = problem->hasBox();
    trial.resize(static_cast<size_t>(n));
    int crossed = 0;
    for (int j = 0; j < n; ++j) {
        const double u = uniformDraw();
        const int crosses = static_cast<int>(u < cr) | static_cast<int>(j == forced);
        // v_j = x_j + F (pbest_j - x_j) + F (r1_j - r2_j), formed whether or
        // not it is taken, and chosen by index rather than by a branch that
        // the draw would often mispredict. Only a crossed coordinate out of
        // the box draws its new place.
        double v = x[j] + f * (best[j] - x[j]) + f * (a[j] - b[j]);
        const int out = static_cast<int>(boxed) & (static_cast<int>(v < lower[j]) | static_cast<int>(v > upper[j]));
        if (crosses & out)
            v = redrawRepair(v, lower[j], upper[j]);
        const double candidates[2] = {x[j], v};
        trial[j] = candidates[crosses];
        crossed += crosses;
    }
    trialFs[m] = f;
    // The memory learns the share of coordinates that did cross, which the
    // forced coordinate keeps above 0 and chance keeps from CR itself.
    trialCrs[m] = static_cast<double>(crossed) / n;
}

void Lsrtde::endGeneration(long long evaluationsMade, long long budgetGiven)
{
    if (!finishGeneration(evaluationsMade, budgetGiven))
        return;
    const int np = population.size();
    const int replaced = replaceParents(false, [](int) {});
    successRate = static_cast<double>(replaced) / np;
    memory.update(successes);
    shrinkPopulation();
}

}  // namespace deopt::detail
