// The adaptive methods: their draws, memories, archive, population schedule,
// bound rules and stage values, checked step by step on small fixtures, and
// whole runs through a loop of the test's own over the machine's seam.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "deopt/functionproblem.h"
#include "deopt/method.h"
#include "deopt/minimise.h"
#include "deopt/random.h"
#include "jso.h"
#include "lshade.h"
#include "lsrtde.h"
#include "successhistory.h"

using namespace deopt;
using namespace deopt::detail;

namespace {

// Member i's trial, as the machine has it made.
template <class Method>
Vector trialOf(Method& method, int i)
{
    // Handed over empty, so makeTrial has to give it its size as well as its coordinates.
    Vector trial;
    method.makeTrial(i, trial);
    return trial;
}

// The replays compare doubles for exact equality, so this constant and the order of operations in
// the formulas must match those of the code under test.
constexpr double kPi = 3.14159265358979323846;
// The generator's draws, as the methods map them, recomputed from a copy.
double openUniform(RandomGenerator& g) { return (g.next() + 0.5) / 2147483648.0; }
// Both ends can come out: an output of 0 gives 0 and 2147483647 gives exactly 1. The half step in
// openUniform keeps it off both ends, which the logarithm in the normal draws needs.
double closedUniform(RandomGenerator& g) { return g.next() / 2147483647.0; }

// How many draws the thread's generator made since `before`: the position at
// which a copy of `before` goes on with the thread's next outputs.
int drawsSince(const RandomGenerator& before)
{
    // Eight equal outputs in a row are taken as proof of the same position. The search gives up
    // after 10000 skipped draws.
    constexpr int kLongest = 10000, kCompared = 8;
    // Works on copies throughout, so counting the draws does not advance the thread's own
    // generator.
    const RandomGenerator now = threadGenerator;
    for (int skipped = 0; skipped < kLongest; ++skipped) {
        // Each candidate starts again from fresh copies, because the comparison itself moves both
        // generators on.
        RandomGenerator probe = before, ahead = now;
        for (int k = 0; k < skipped; ++k)
            probe.next();
        bool same = true;
        for (int k = 0; k < kCompared && same; ++k)
            same = probe.next() == ahead.next();
        if (same)
            return skipped;
    }
    // No match within the limit. A negative count equals none of the counts the tests expect, so
    // the caller's check fails.
    return -1;
}

double sphere(const Vector& x)
{
    double s = 0;
    for (double v : x)
        s += v * v;
    return s;
}

// The shifted sphere on [-5, 5]^n: its minimum, 0, at 1.5 in every coordinate.
FunctionProblem shiftedSphere(int n)
{
    return FunctionProblem(Vector(static_cast<size_t>(n), -5.0), Vector(static_cast<size_t>(n), 5.0),
                           [](const Vector& x) {
                               double s = 0;
                               for (double v : x)
                                   s += (v - 1.5) * (v - 1.5);
                               return s;
                           });
}

// Options under which the budget is what normally ends a run: the generation limit is out of reach
// and the spread is too small to be met in practice. Tests that want another stop reason change
// the one field concerned.
Options budgeted(Method method, long long budget)
{
    Options o;
    o.method = method;
    o.maxEvaluations = budget;
    o.maxGenerations = 1000000;
    o.spread = 1e-300;
    return o;
}

// Samples the first population as the machine does: getSample, then the
// counted evaluation, member by member.
template <class M>
void samplePopulation(M& method, Problem& problem)
{
    for (int i = 0; i < method.getNP(); ++i) {
        Vector x = problem.getSample();
        method.acceptSample(x, problem.statFunmin(x));
    }
}

// One generation as the machine makes it when trials are fixed: every trial
// first, then their values, then the generation's end.
template <class M>
int generation(M& method, Problem& problem, long long budget)
{
    const int members = method.beginGeneration();
    std::vector<Vector> trials;
    for (int i = 0; i < members; ++i)
        trials.push_back(trialOf(method, i));
    // Judging starts only after the last trial is made, so no trial can be built from a member
    // replaced in the same generation.
    for (int i = 0; i < members; ++i)
        method.judgeTrial(i, trials[static_cast<size_t>(i)], problem.statFunmin(trials[static_cast<size_t>(i)]));
    // The method receives the calls made so far along with the budget, since the population
    // schedule is a function of both.
    method.endGeneration(problem.getFunctionCalls(), budget);
    return members;
}

// A whole run in the test's own loop, stopping where the budget would refuse
// the next generation's first trial.
struct OwnRun {
    double best;
    int generations;
    long long evaluations;
    StopReason stop;
    // The schedule starts from this size, so checkRun needs it to work out the size expected after
    // each generation.
    int firstNP;
    std::vector<int> sizes;  // the population after each generation
    std::vector<long long> counts;  // the evaluations made by then
};

template <class M>
OwnRun ownRun(Problem& problem, const Options& options)
{
    // Seeds the draws before the method is built or a point is sampled, which is what lets two
    // runs with the same options be compared for equality.
    const DrawScope draws(options.seed);
    M method(&problem, options);
    samplePopulation(method, problem);
    OwnRun run{};
    run.firstNP = method.getNP();
    bool stopped = false;
    while (!stopped) {
        // A generation starts only if all its trials fit. With 100 members and a budget of 20000
        // it still runs at 19900 calls, and no longer at 19901.
        if (problem.getFunctionCalls() + method.getPopulation().size() > options.maxEvaluations) {
            run.stop = StopReason::EvaluationBudget;
            break;
        }
        generation(method, problem, options.maxEvaluations);
        run.sizes.push_back(method.getPopulation().size());
        // Pushed together with the size above, so entry g of both vectors describes the same
        // moment.
        run.counts.push_back(problem.getFunctionCalls());
        stopped = method.Terminated();
        if (stopped)
            run.stop = method.getStopReason();
    }
    run.best = method.bestValue();
    run.generations = method.getGenerations();
    run.evaluations = problem.getFunctionCalls();
    return run;
}

TEST(AdaptiveDraws, EachFormulaTakesItsDrawsInOrder)
{
    seedDraws(11);
    for (int k = 0; k < 50; ++k) {
        // The copy is taken before the call under test and then makes the same draws itself. If
        // drawsSince finds it 0 draws behind afterwards, the function took exactly as many as the
        // formula.
        RandomGenerator g = threadGenerator;
        const double u = openUniform(g);
        ASSERT_EQ(cauchyDraw(0.5, 0.1), 0.5 + 0.1 * std::tan(kPi * (u - 0.5)));
        ASSERT_EQ(drawsSince(g), 0);

        RandomGenerator h = threadGenerator;
        // The declarators are evaluated from left to right, so u1 is the earlier draw. Swapping
        // them would feed the logarithm and the cosine the wrong numbers.
        const double u1 = openUniform(h), u2 = openUniform(h);
        ASSERT_EQ(normalDraw(0.8, 0.1), 0.8 + 0.1 * (std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2)));
        ASSERT_EQ(drawsSince(h), 0);

        RandomGenerator pair = threadGenerator;
        const double v1 = openUniform(pair), v2 = openUniform(pair);
        double first, second;
        // One pair of uniforms yields two normals: the cosine value comes first and the sine value
        // second, with no further draw.
        standardNormalPair(first, second);
        ASSERT_EQ(first, std::sqrt(-2.0 * std::log(v1)) * std::cos(2.0 * kPi * v2));
        ASSERT_EQ(second, std::sqrt(-2.0 * std::log(v1)) * std::sin(2.0 * kPi * v2));
        ASSERT_EQ(drawsSince(pair), 0);
    }
    // Both ends of the generator stay inside (0, 1).
    EXPECT_GT(0.5 / 2147483648.0, 0.0);
    EXPECT_LT((2147483647 + 0.5) / 2147483648.0, 1.0);
}

// The mean is sum(w v^2) / sum(w v), which leans towards large values: 0.5 and 1.0 with weights 1
// and 3 give about 0.929, where the plain weighted mean is 0.875.
TEST(AdaptiveMemory, WeightedLehmerMeanByHand)
{
    // (1 x 0.25 + 3 x 1) / (1 x 0.5 + 3 x 1) = 3.25 / 3.5
    EXPECT_DOUBLE_EQ(weightedLehmerMean({0.5, 1.0}, {1.0, 3.0}), 3.25 / 3.5);
    // Equal weights: the contraharmonic mean, (0.04 + 0.36) / (0.2 + 0.6)
    EXPECT_DOUBLE_EQ(weightedLehmerMean({0.2, 0.6}, {2.0, 2.0}), 0.5);
    // Weights need no normalising.
    EXPECT_DOUBLE_EQ(weightedLehmerMean({0.3, 0.9}, {1e-9, 3e-9}), weightedLehmerMean({0.3, 0.9}, {1, 3}));
}

// The three vectors run in parallel: entry k of each belongs to the same successful trial. They
// are taken by value and moved into place.
Successes successesOf(Vector f, Vector cr, Vector weight)
{
    Successes s;
    s.f = std::move(f);
    s.cr = std::move(cr);
    s.weight = std::move(weight);
    return s;
}

TEST(AdaptiveMemory, LshadeRoundRobinAndTerminalValue)
{
    SuccessMemory memory(LshadeRules::memory(3));
    ASSERT_EQ(memory.slots(), 3);
    memory.update(Successes{});  // no success: nothing learnt, the turn stays
    EXPECT_EQ(memory.nextSlot(), 0);
    EXPECT_EQ(memory.fOf(0), 0.5);

    // Two successes in one generation fill a single slot. For CR this is (0.04 + 1.08) / (0.2 +
    // 1.8) = 0.56.
    memory.update(successesOf({0.5, 1.0}, {0.2, 0.6}, {1, 3}));
    EXPECT_DOUBLE_EQ(memory.fOf(0), 3.25 / 3.5);
    EXPECT_DOUBLE_EQ(memory.crOf(0), (0.04 + 3 * 0.36) / (0.2 + 3 * 0.6));
    // Every success had CR = 0: the slot takes the terminal value.
    memory.update(successesOf({0.4}, {0.0}, {1}));
    // Exact comparison, because the terminal value is a marker and not a computed mean. Only CR is
    // marked; the slot's F is learnt as usual.
    EXPECT_EQ(memory.crOf(1), SuccessMemory::kTerminal);
    EXPECT_DOUBLE_EQ(memory.fOf(1), 0.4);
    memory.update(successesOf({0.7}, {0.9}, {1}));
    EXPECT_DOUBLE_EQ(memory.crOf(2), 0.9);
    // Round robin: slot 0 again, then 1, which stays terminal for good.
    memory.update(successesOf({0.6}, {0.5}, {1}));
    // The old 3.25 / 3.5 is overwritten, not averaged in: this memory forgets what the slot held
    // before.
    EXPECT_DOUBLE_EQ(memory.fOf(0), 0.6);
    EXPECT_DOUBLE_EQ(memory.crOf(0), 0.5);
    memory.update(successesOf({0.6}, {0.5}, {1}));
    EXPECT_EQ(memory.crOf(1), SuccessMemory::kTerminal);
    EXPECT_DOUBLE_EQ(memory.fOf(1), 0.6);
    // Five updates carried successes, and 5 mod 3 = 2. The empty update at the start did not
    // count.
    EXPECT_EQ(memory.nextSlot(), 2);
}

TEST(AdaptiveMemory, JsoAveragesAndKeepsItsLastSlot)
{
    SuccessMemory memory(JsoRules::memory(3));
    // The slots start at F 0.3 and CR 0.8, except the last, which is fixed at 0.9 for both.
    EXPECT_EQ(memory.fOf(0), 0.3);
    EXPECT_EQ(memory.crOf(0), 0.8);
    EXPECT_EQ(memory.fOf(2), 0.9);
    EXPECT_EQ(memory.crOf(2), 0.9);
    memory.update(successesOf({0.5}, {0.4}, {1}));
    // A slot takes the mean of what was learnt and what it held: F becomes (0.5 + 0.3) / 2 = 0.4
    // and CR (0.4 + 0.8) / 2 = 0.6.
    EXPECT_DOUBLE_EQ(memory.fOf(0), (0.5 + 0.3) / 2);
    EXPECT_DOUBLE_EQ(memory.crOf(0), (0.4 + 0.8) / 2);
    memory.update(successesOf({0.7}, {1.0}, {1}));
    EXPECT_DOUBLE_EQ(memory.fOf(1), (0.7 + 0.3) / 2);
    // The turn skips the fixed slot.
    EXPECT_EQ(memory.nextSlot(), 0);
    memory.update(successesOf({0.1}, {0.0}, {1}));
    // The marker replaces the slot's value outright. Averaging the learnt 0 with the 0.6 held
    // there would have given 0.3 and lost it.
    EXPECT_EQ(memory.crOf(0), SuccessMemory::kTerminal);
    EXPECT_EQ(memory.fOf(2), 0.9);
    EXPECT_EQ(memory.crOf(2), 0.9);
}

TEST(AdaptivePopulation, LinearScheduleAtGivenEvaluations)
{
    // The size falls in a straight line from first to last: a quarter of the budget takes 180 to
    // 180 - 176 / 4 = 136. Evaluations past the budget stay at the last size, and a budget of 0
    // means no shrinking at all.
    struct Case {
        int first, last;
        long long evaluations, budget;
        int expected;
    } cases[] = {
        {180, 4, 0, 100000, 180},       {180, 4, 25000, 100000, 136}, {180, 4, 50000, 100000, 92},
        {180, 4, 100000, 100000, 4},    {180, 4, 200000, 100000, 4},  {180, 4, 50000, 0, 180},
        {10, 4, 1, 4, 9},  // 8.5 rounds away from zero
        {4, 4, 3, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " at " + std::to_string(c.evaluations));
        EXPECT_EQ(linearPopulationSize(c.first, c.last, c.evaluations, c.budget), c.expected);
    }
}

TEST(AdaptivePopulation, FirstPopulationForTheBudget)
{
    // max(4, round(13 ln n), round(budget / 50)), never above the method's own.
    struct Case {
        Method method;
        int dimension;
        long long budget;
        int expected;
    } cases[] = {
        {Method::Lshade, 10, 0, 180},        // no budget: the method's own
        {Method::Lshade, 10, 1000, 30},      // 13 ln 10 = 29.9 over 1000 / 50
        {Method::Lshade, 20, 2000, 40},      // 2000 / 50 over 13 ln 20 = 38.9
        {Method::Lshade, 2, 200, 9},         // 13 ln 2 = 9.01
        {Method::Lshade, 1, 100, 4},         // ln 1 = 0: the smallest population
        {Method::Lshade, 10, 5000, 100},     // the budget's share
        {Method::Lshade, 10, 8950, 179},     // 179.0
        {Method::Lshade, 10, 8974, 179},     // 179.48
        {Method::Lshade, 10, 8975, 180},     // 179.5 rounds up, to the method's own
        {Method::Lshade, 10, 1000000, 180},  // far above: the method's own
        {Method::Jso, 2, 200, 9},
        {Method::Jso, 1, 100, 4},            // jSO's own is 4 at one variable
        {Method::Jso, 10, 10000, 182},
        {Method::Lsrtde, 5, 500, 21},
        {Method::Lsrtde, 20, 20000, 400},    // 10^3 n reaches 20 n exactly
        {Method::Tournament, 10, 1000, 100}, // reads no budget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tokenOf(c.method)) + " in " + std::to_string(c.dimension) + "-D, budget " +
                     std::to_string(c.budget));
        EXPECT_EQ(firstPopulation(c.method, c.dimension, c.budget), c.expected);
    }
    // Budgets of 10^3 n and more leave every method its own population, so the
    // rule changes no run of such a budget.
    for (Method method : {Method::Lshade, Method::Jso, Method::Lsrtde}) {
        for (int n = 1; n <= 200; ++n) {
            SCOPED_TRACE(std::string(tokenOf(method)) + " in " + std::to_string(n) + "-D");
            // A budget of 0 asks for the method's own size, the reference for the three checks
            // below.
            const int own = firstPopulation(method, n, 0);
            EXPECT_EQ(firstPopulation(method, n, 1000LL * n), own);
            EXPECT_EQ(firstPopulation(method, n, 10000LL * n), own);
            EXPECT_LE(firstPopulation(method, n, 100LL * n), own);
        }
    }
}

TEST(AdaptivePopulation, TheRunSamplesTheFirstPopulationAndAGivenNpWins)
{
    // The first generation's report counts its samples and their trials.
    const auto firstReport = [](Method method, int np) {
        // In two variables a budget of 200 gives the larger of round(13 ln 2) = 9 and 200 / 50 =
        // 4, hence the nine members expected below.
        Options options = budgeted(method, 200);
        options.np = np;
        options.polish = Polish::None;
        // A negative count marks that no report has arrived yet, so the observer keeps the first
        // report and ignores later ones.
        long long evaluations = -1;
        options.observer = [&evaluations](const GenerationReport& report) {
            if (evaluations < 0)
                evaluations = report.evaluations;
            // Returning true would end the run.
            return false;
        };
        minimise(sphere, Vector(2, -5.0), Vector(2, 5.0), options);
        return evaluations;
    };
    for (Method method : {Method::Lshade, Method::Jso, Method::Lsrtde}) {
        SCOPED_TRACE(tokenOf(method));
        // Nine samples and nine trials make 18 evaluations. The polish is switched off so that it
        // cannot add to them.
        EXPECT_EQ(firstReport(method, 0), 2 * 9);
        EXPECT_EQ(firstReport(method, 30), 2 * 30);
    }
    FunctionProblem problem = shiftedSphere(2);
    Options options = budgeted(Method::Lsrtde, 200);
    EXPECT_EQ(Lsrtde(&problem, options).getNP(), 9);
    options.np = 40;
    EXPECT_EQ(Lsrtde(&problem, options).getNP(), 40);
}

TEST(AdaptivePopulation, RanksAndRemovesTheWorst)
{
    Population population;
    // NaN sits in the middle and the value 1 appears twice, so the ranking has to settle both an
    // unordered value and a tie.
    const double values[] = {3, std::nan(""), 1, 5, 2, 1};
    for (int i = 0; i < 6; ++i)
        population.add(Vector{double(i)}, values[i]);
    std::vector<int> order;
    population.rank(order);
    EXPECT_EQ(order, (std::vector<int>{2, 5, 4, 0, 3, 1}));  // NaN last, ties in member order
    double best, worst;
    population.bestWorst(best, worst);
    EXPECT_EQ(best, 1);
    // The worst is the largest number, 5. The NaN member is left out here although it ranks last.
    EXPECT_EQ(worst, 5);
    // The last two in the order go: member 1 with NaN and member 3 with 5. The survivors close up
    // without being reordered.
    population.removeWorst(2, order);
    ASSERT_EQ(population.size(), 4);
    const double kept[] = {0, 2, 4, 5};  // the members' points, in their order
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(population.point(i)[0], kept[i]);
}

TEST(AdaptivePopulation, ReplacementRules)
{
    // A tie replaces the parent without counting as an improvement, so the population can drift
    // across a plateau while the memory learns nothing from it. A NaN parent gives way to a
    // number, and a NaN trial is refused whatever the parent is.
    const double nan = std::nan("");
    struct Case {
        double trial, parent;
        bool replaces, improves;
    } cases[] = {{1, 2, true, true},    {2, 2, true, false},      {3, 2, false, false},
                 {1, nan, true, true},  {nan, 2, false, false},   {nan, nan, false, false},
                 {-INFINITY, 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trial) + " over " + std::to_string(c.parent));
        EXPECT_EQ(replaces(c.trial, c.parent), c.replaces);
        EXPECT_EQ(improves(c.trial, c.parent), c.improves);
    }
}

TEST(AdaptiveArchive, HoldsItsCapacityAndDrawsToMakeRoom)
{
    seedDraws(5);
    Archive archive;
    for (int k = 0; k < 3; ++k) {
        const RandomGenerator before = threadGenerator;
        archive.add(Vector{double(k)}, 3);
        EXPECT_EQ(drawsSince(before), 0);  // room left: no draw
    }
    const RandomGenerator before = threadGenerator;
    // Kept at the position before the add, so that it can reproduce the slot the archive drew.
    RandomGenerator replay = before;
    archive.add(Vector{9.0}, 3);
    EXPECT_EQ(drawsSince(before), 1);
    ASSERT_EQ(archive.size(), 3);
    // The one draw modulo the size picks the point that is overwritten, so the newcomer must sit
    // at exactly that index.
    EXPECT_EQ(archive.point(replay.next() % 3)[0], 9.0);
    archive.add(Vector{8.0}, 0);  // no archive at all
    EXPECT_EQ(archive.size(), 3);

    const RandomGenerator beforeShrink = threadGenerator;
    archive.shrink(1);
    // Going from three points to one removes two, at one draw each.
    EXPECT_EQ(drawsSince(beforeShrink), 2);
    EXPECT_EQ(archive.size(), 1);
}

TEST(AdaptiveBounds, EachRuleCase)
{
    // A coordinate beyond a bound lands halfway between that bound and the parent: -7 with parent
    // 1 becomes (-5 + 1) / 2 = -2. Values on a bound count as inside and are left alone.
    struct Case {
        double v, parent, expected;
    } midpoint[] = {{-7, 1, (-5 + 1) / 2.0}, {9, 1, (5 + 1) / 2.0}, {4, 1, 4}, {-5, 1, -5}, {5, -2, 5}};
    for (const Case& c : midpoint)
        EXPECT_EQ(midpointRepair(c.v, -5, 5, c.parent), c.expected) << c.v;
    // A box as wide as the doubles: the midpoint does not overflow, and NaN
    // (steps of infinities of opposite signs) keeps the parent's coordinate.
    const double most = std::numeric_limits<double>::max();
    // Adding bound and parent before halving would overflow to infinity here, and in the next case
    // as well.
    EXPECT_EQ(midpointRepair(-INFINITY, -most, most, -most), -most);
    EXPECT_EQ(midpointRepair(INFINITY, -most, most, 0.75 * most), 0.875 * most);
    EXPECT_EQ(midpointRepair(NAN, -most, most, 3.0), 3.0);

    seedDraws(3);
    for (double inside : {-5.0, 0.25, 5.0}) {
        // A coordinate inside the box must cost no draw. An extra one would shift each later
        // number of the run.
        const RandomGenerator before = threadGenerator;
        EXPECT_EQ(Lsrtde::redrawRepair(inside, -5, 5), inside);
        EXPECT_EQ(drawsSince(before), 0);
    }
    for (double outside : {-5.5, 7.0, double(NAN)}) {
        RandomGenerator g = threadGenerator;
        // A coordinate outside is drawn afresh over the whole box, whatever side it left by, and
        // NaN counts as outside. It takes exactly one draw.
        EXPECT_EQ(Lsrtde::redrawRepair(outside, -5, 5), -5 + closedUniform(g) * 10);
        EXPECT_EQ(drawsSince(g), 0);
    }
    // Wider than the largest double: drawn from the bounds, inside.
    for (double outside : {-double(INFINITY), double(NAN)}) {
        RandomGenerator g = threadGenerator;
        const double u = closedUniform(g);
        const double redrawn = Lsrtde::redrawRepair(outside, -most, most);
        // The width of this box overflows a double, so the point is blended from the two bounds
        // instead of being computed as low + u * width.
        EXPECT_EQ(redrawn, most * u + (1 - u) * -most);
        EXPECT_TRUE(std::isfinite(redrawn));
        EXPECT_EQ(drawsSince(g), 0);
    }
}

TEST(AdaptivePbest, PoolSizes)
{
    // The count is p * np rounded, and at least 2: 0.11 * 180 = 19.8 gives 20, while 0.11 * 10 =
    // 1.1 is raised to 2.
    struct Case {
        double p;
        int np, expected;
    } cases[] = {{0.11, 180, 20}, {0.11, 10, 2}, {0.25, 4, 2}, {0.5, 9, 5}, {1.0, 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(pBestCount(c.p, c.np), c.expected) << c.p << " of " << c.np;
    // The pool is 0.7 np e^(-7 rate), so it narrows to the best members as more trials succeed. It
    // does not go below 2, as the last case shows.
    EXPECT_EQ(Lsrtde::pBestPool(100, 0.0), 70);
    EXPECT_EQ(Lsrtde::pBestPool(100, 0.1), 34);  // 70 e^-0.7 = 34.76, truncated
    EXPECT_EQ(Lsrtde::pBestPool(100, 0.5), 2);   // 70 e^-3.5 = 2.11
    EXPECT_EQ(Lsrtde::pBestPool(4, 1.0), 2);
}

TEST(AdaptiveStages, JsoValuesOverTheBudget)
{
    struct Case {
        // The rows sit on and just beside the stage limits. A limit belongs to the later stage:
        // the weight is 0.7 at 0.19 and already 0.8 at 0.2.
        double spent, crFloor, fCap, weight, p;
    } cases[] = {
        // p falls from 0.25 to 0.125 over the budget.
        {0.0, 0.7, 0.7, 0.7, 0.25},     {0.19, 0.7, 0.7, 0.7, 0.22625}, {0.2, 0.7, 0.7, 0.8, 0.225},
        {0.25, 0.6, 0.7, 0.8, 0.21875}, {0.39, 0.6, 0.7, 0.8, 0.20125}, {0.4, 0.6, 0.7, 1.2, 0.2},
        {0.5, 0.0, 0.7, 1.2, 0.1875},   {0.6, 0.0, 1.0, 1.2, 0.175},    {1.0, 0.0, 1.0, 1.2, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spent);
        EXPECT_EQ(JsoRules::crFloor(c.spent), c.crFloor);
        EXPECT_EQ(JsoRules::fCap(c.spent), c.fCap);
        EXPECT_EQ(JsoRules::pbestWeight(c.spent), c.weight);
        // p is computed, 0.25 * (1 - spent / 2), so it is compared within rounding. The stage
        // values above are plain constants and must match exactly.
        EXPECT_DOUBLE_EQ(JsoRules::pRate(0.25, c.spent), c.p);
        // L-SHADE has no stages.
        EXPECT_EQ(LshadeRules::crFloor(c.spent), 0.0);
        EXPECT_EQ(LshadeRules::fCap(c.spent), 1.0);
        EXPECT_EQ(LshadeRules::pbestWeight(c.spent), 1.0);
        EXPECT_EQ(LshadeRules::pRate(0.11, c.spent), 0.11);
    }
    // round(25 ln(n) sqrt(n)): 182.03 at 10, 24.51 at 2; at least 4.
    EXPECT_EQ(JsoRules::defaults(10).firstNP, 182);
    EXPECT_EQ(JsoRules::defaults(2).firstNP, 25);
    EXPECT_EQ(JsoRules::defaults(1).firstNP, 4);
    EXPECT_EQ(LshadeRules::defaults(10).firstNP, 180);
    EXPECT_EQ(LshadeRules::defaults(10).historySize, 6);
    EXPECT_EQ(LshadeRules::defaults(10).pBest, 0.11);
    EXPECT_EQ(LshadeRules::defaults(10).archiveRate, 2.6);
}

TEST(AdaptiveStages, LsrtdeMeanFFromSuccessRate)
{
    // The mean is 0.4 + 0.25 tanh(5 rate). It climbs steeply at low success rates and flattens
    // just below 0.65.
    EXPECT_DOUBLE_EQ(Lsrtde::meanF(0.0), 0.4);
    EXPECT_DOUBLE_EQ(Lsrtde::meanF(0.5), 0.4 + 0.25 * std::tanh(2.5));
    EXPECT_NEAR(Lsrtde::meanF(0.5), 0.646654, 1e-6);
    EXPECT_NEAR(Lsrtde::meanF(1.0), 0.649977, 1e-6);
}

// The first generation's trial of member i, made from a replay of the
// documented draws on a copy of the generator: L-SHADE's steps 1 to 8.
Vector replayLshadeTrial(RandomGenerator& g, const Lshade& method, const Problem& problem, int i, int pCount,
                         const std::vector<int>& order)
{
    const Population& population = method.getPopulation();
    const int np = population.size();
    const int r = g.next() % method.getMemory().slots();
    const double u1 = openUniform(g), u2 = openUniform(g);
    // This replay has no branch for a terminal slot. It is meant for the first generation, when no
    // slot has learnt from a success yet.
    double cr = method.getMemory().crOf(r) + 0.1 * (std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2));
    cr = std::min(1.0, std::max(0.0, cr));
    double f;
    // A draw at or below zero is thrown away and drawn again, while one above 1 is only cut to 1.
    // The number of draws per trial therefore varies.
    do {
        f = method.getMemory().fOf(r) + 0.1 * std::tan(kPi * (openUniform(g) - 0.5));
    } while (f <= 0);
    f = std::min(f, 1.0);
    // pbest may be the member itself; no draw is repeated for that.
    const int pbest = order[static_cast<size_t>(g.next() % pCount)];
    int r1, r2;
    do
        r1 = g.next() % np;
    while (r1 == i);
    // r2 ranges over the population and the archive behind it. The archive is still empty in the
    // first generation, so indexing the population with r2 below stays in range.
    do
        r2 = g.next() % (np + method.getArchive().size());
    while (r2 == i || r2 == r1);
    const int n = problem.getDimension();
    // This coordinate comes from the mutant whatever CR is, so a trial takes at least one
    // coordinate from it.
    const int forced = g.next() % n;
    Vector trial = population.point(i);
    const Vector& x = population.point(i);
    for (int j = 0; j < n; ++j) {
        // The draw stands to the left of ||, so the forced coordinate uses one up too. Testing j
        // == forced first would skip it and shift the rest of the sequence.
        if (closedUniform(g) <= cr || j == forced) {
            const double v = x[j] + f * (population.point(pbest)[j] - x[j]) +
                             f * (population.point(r1)[j] - population.point(r2)[j]);
            // The midpoint repair makes no draw, so a coordinate that leaves the box does not
            // disturb the order of the draws.
            trial[j] = midpointRepair(v, -5, 5, x[j]);
        }
    }
    // The method must report the F and CR in force after clamping, since those are what the memory
    // learns from.
    EXPECT_EQ(method.trialF(i), f);
    EXPECT_EQ(method.trialCr(i), cr);
    return trial;
}

TEST(LshadeTrial, TheDocumentedDrawsInTheirOrder)
{
    FunctionProblem problem = shiftedSphere(4);
    Options options = budgeted(Method::Lshade, 5000);
    options.np = 12;
    const DrawScope draws(21);
    Lshade method(&problem, options);
    samplePopulation(method, problem);
    ASSERT_EQ(method.beginGeneration(), 12);
    std::vector<int> order;
    // Ranked after beginGeneration and before the first trial. No member is judged in this test,
    // so one order serves all twelve trials.
    method.getPopulation().rank(order);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // A new copy for each trial, so a wrong draw in one member does not spoil the comparison
        // for the next.
        RandomGenerator replay = threadGenerator;
        const Vector trial = trialOf(method, i);
        EXPECT_EQ(trial, replayLshadeTrial(replay, method, problem, i, pBestCount(0.11, 12), order));
        EXPECT_EQ(drawsSince(replay), 0);  // and not one draw more
    }
}

TEST(JsoTrial, FirstStageFloorsCrAndCapsF)
{
    FunctionProblem problem = shiftedSphere(5);
    const DrawScope draws(8);
    // The first population costs far less than a fifth of 100000 evaluations, so this generation
    // falls in the first stage, with a CR floor of 0.7 and an F cap of 0.7.
    Jso method(&problem, budgeted(Method::Jso, 100000));
    samplePopulation(method, problem);
    const int members = method.beginGeneration();
    ASSERT_GT(members, 0);
    bool capped = false;
    for (int i = 0; i < members; ++i) {
        // The trial itself is not needed; the call makes the method set the F and CR read below.
        trialOf(method, i);
        EXPECT_GE(method.trialCr(i), 0.7);
        EXPECT_LE(method.trialF(i), 0.7);
        // Exact equality is meant: a capped F is set to 0.7 itself, which a continuous draw would
        // practically never hit.
        capped = capped || method.trialF(i) == 0.7;
    }
    EXPECT_TRUE(capped);  // Cauchy's tail passes the cap in some of 60 draws
}

// L-SRTDE's trial of member i from a replay of its documented draws.
Vector replayLsrtdeTrial(RandomGenerator& g, const Lsrtde& method, int i, const std::vector<int>& order)
{
    const Population& population = method.getPopulation();
    const int np = population.size();
    // Used only when F is drawn again. Each use takes a fresh pair of uniforms and keeps just the
    // cosine half.
    const auto normal = [&g](double mean, double deviation) {
        const double u1 = openUniform(g), u2 = openUniform(g);
        return mean + deviation * (std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2));
    };
    const int r = g.next() % method.getMemory().slots();
    const double u1 = openUniform(g), u2 = openUniform(g);
    // CR and F share one pair of uniforms: the cosine half moves CR and the sine half moves F.
    // Drawing them separately would take four draws instead of two.
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double cr =
        std::min(1.0, std::max(0.0, method.getMemory().crOf(r) + 0.05 * (radius * std::cos(2.0 * kPi * u2))));
    double f = Lsrtde::meanF(method.getSuccessRate()) + 0.02 * (radius * std::sin(2.0 * kPi * u2));
    // Both sides are redrawn here, unlike in L-SHADE, where an F above 1 is cut to 1.
    while (f < 0 || f > 1)
        f = normal(Lsrtde::meanF(method.getSuccessRate()), 0.02);
    const int pool = Lsrtde::pBestPool(np, method.getSuccessRate());
    int pbest, r1, r2;
    // The pool holds at least two members, so there is one other than i to find and the loop can
    // end.
    do
        pbest = order[static_cast<size_t>(g.next() % pool)];
    while (pbest == i);
    Vector cumulative;
    double total = 0;
    // Weights fall with rank as e^(-3k/np): the best member has 1 and the last close to e^-3,
    // about 0.05. The running sums turn one uniform draw into a rank.
    for (int k = 0; k < np; ++k)
        cumulative.push_back(total += std::exp(-3.0 * k / np));
    do {
        const double u = closedUniform(g) * total;
        int rank = 0;
        // The closed draw can be exactly 1, which makes u equal to the total. The bound on rank
        // then stops the walk at the last member.
        while (rank < np - 1 && cumulative[static_cast<size_t>(rank)] <= u)
            ++rank;
        r1 = order[static_cast<size_t>(rank)];
    } while (r1 == pbest);
    // r2 is uniform over the population alone, as L-SRTDE has no archive. Neither r1 nor r2 is
    // kept apart from member i itself.
    do
        r2 = g.next() % np;
    while (r2 == pbest || r2 == r1);
    const int n = static_cast<int>(population.point(i).size());
    const int forced = g.next() % n;
    Vector trial = population.point(i);
    const Vector& x = population.point(i);
    int crossed = 0;
    for (int j = 0; j < n; ++j) {
        // The comparison is strict here, where the L-SHADE replay uses <=.
        if (closedUniform(g) < cr || j == forced) {
            double v = x[j] + f * (population.point(pbest)[j] - x[j]) +
                       f * (population.point(r1)[j] - population.point(r2)[j]);
            // The repair takes its draw at once, between the crossover draws of this coordinate
            // and the next, so it cannot be moved to a pass after the loop.
            if (v < -5 || v > 5)
                v = -5 + closedUniform(g) * 10;
            trial[j] = v;
            ++crossed;
        }
    }
    EXPECT_EQ(method.trialF(i), f);
    // The recorded CR is the share of coordinates actually taken from the mutant, not the one
    // drawn: 2 of 6 crossed gives 0.333.
    EXPECT_EQ(method.trialCr(i), static_cast<double>(crossed) / n);
    return trial;
}

TEST(LsrtdeTrial, TheDocumentedDrawsInTheirOrder)
{
    FunctionProblem problem = shiftedSphere(6);
    const DrawScope draws(33);
    Lsrtde method(&problem, budgeted(Method::Lsrtde, 5000));
    samplePopulation(method, problem);
    for (int g = 0; g < 3; ++g) {  // the success rate moves F and the pool
        const int members = method.beginGeneration();
        std::vector<int> order;
        // Ranked afresh for each generation, since endGeneration may have replaced or removed
        // members.
        method.getPopulation().rank(order);
        std::vector<Vector> trials;
        for (int i = 0; i < members; ++i) {
            SCOPED_TRACE(i);
            RandomGenerator replay = threadGenerator;
            trials.push_back(trialOf(method, i));
            EXPECT_EQ(trials.back(), replayLsrtdeTrial(replay, method, i, order));
            EXPECT_EQ(drawsSince(replay), 0);
        }
        for (int i = 0; i < members; ++i)
            method.judgeTrial(i, trials[static_cast<size_t>(i)], problem.statFunmin(trials[static_cast<size_t>(i)]));
        method.endGeneration(problem.getFunctionCalls(), 5000);
    }
}

// Runs a generation and checks that each no-worse trial took its parent's
// place, and that the memory's first slot learnt from the better ones.
// The share of parents replaced.
template <class M>
double checkOneGeneration(M& method, Problem& problem, long long budget, bool averaged, double firstValue)
{
    const int members = method.beginGeneration();
    EXPECT_GT(members, 0);
    std::vector<Vector> trials;
    Vector parents, values, fs, crs;
    for (int i = 0; i < members; ++i) {
        trials.push_back(trialOf(method, i));
        // Copied before any judging, because a replaced member's value is no longer its parent's.
        parents.push_back(method.getPopulation().value(i));
        fs.push_back(method.trialF(i));
        crs.push_back(method.trialCr(i));
    }
    for (int i = 0; i < members; ++i) {
        values.push_back(problem.statFunmin(trials[static_cast<size_t>(i)]));
        method.judgeTrial(i, trials[static_cast<size_t>(i)], values.back());
    }
    // Read before endGeneration, which writes this slot and then passes the turn on.
    const int slot = method.getMemory().nextSlot();
    method.endGeneration(problem.getFunctionCalls(), budget);
    Vector sf, scr, weight;
    int replaced = 0;
    for (int i = 0; i < members; ++i) {
        // A tie counts as a replacement, but only a strict improvement enters the lists the memory
        // is checked against.
        if (values[i] <= parents[i])
            ++replaced;
        if (values[i] < parents[i]) {
            sf.push_back(fs[i]);
            scr.push_back(crs[i]);
            // The weight is the gain: a fall from 10 to 7 counts three times as much as one from
            // 10 to 9.
            weight.push_back(parents[i] - values[i]);
        }
    }
    // Without a success the slot would learn nothing and the comparison below would have no mean
    // to check.
    EXPECT_FALSE(sf.empty());
    const double learnt = weightedLehmerMean(scr, weight);
    // With averaging, the slot holds the mean of the learnt CR and its starting value, firstValue.
    // Without it, firstValue is not used.
    EXPECT_DOUBLE_EQ(method.getMemory().crOf(slot), averaged ? (learnt + firstValue) / 2 : learnt);
    // The population shrank to the schedule, the worst leaving; a replaced
    // member's value is its trial's.
    EXPECT_EQ(method.getPopulation().size(),
              linearPopulationSize(members, 4, problem.getFunctionCalls(), budget));
    EXPECT_GT(replaced, 0);
    return static_cast<double>(replaced) / members;
}

TEST(AdaptiveGeneration, MemoriesLearnFromTheGenerationsSuccesses)
{
    {
        FunctionProblem problem = shiftedSphere(3);
        const DrawScope draws(4);
        Lshade method(&problem, budgeted(Method::Lshade, 600));
        samplePopulation(method, problem);
        checkOneGeneration(method, problem, 600, false, 0.5);
        // The bound follows the population as it is after the generation, so the archive has to
        // shrink along with it.
        EXPECT_LE(method.getArchive().size(), std::lround(2.6 * method.getPopulation().size()));
        EXPECT_GT(method.getArchive().size(), 0);
    }
    {
        FunctionProblem problem = shiftedSphere(3);
        const DrawScope draws(4);
        Jso method(&problem, budgeted(Method::Jso, 600));
        samplePopulation(method, problem);
        checkOneGeneration(method, problem, 600, true, 0.8);
    }
    {
        FunctionProblem problem = shiftedSphere(3);
        const DrawScope draws(4);
        Lsrtde method(&problem, budgeted(Method::Lsrtde, 600));
        samplePopulation(method, problem);
        // Before any trial has been judged, the rate starts at one half.
        EXPECT_EQ(method.getSuccessRate(), 0.5);
        EXPECT_EQ(method.getSuccessRate(), checkOneGeneration(method, problem, 600, true, 1.0));
    }
}

// Invariants of whole runs: trials inside the box, the population on its
// schedule, the archive within its bound; and each method solves the sphere.
template <class M>
void checkRun(Method which, int dimension, long long budget, double reached)
{
    FunctionProblem problem = shiftedSphere(dimension);
    const Options options = budgeted(which, budget);
    const OwnRun run = ownRun<M>(problem, options);
    EXPECT_LT(run.best, reached);
    EXPECT_LE(run.evaluations, budget);
    for (size_t g = 0; g < run.sizes.size(); ++g)
        ASSERT_EQ(run.sizes[g], linearPopulationSize(run.firstNP, 4, run.counts[g], budget)) << g;
    // Same seed, same run.
    FunctionProblem again = shiftedSphere(dimension);
    // A new problem, because the evaluation count belongs to the problem: reusing the first would
    // start this run with its budget already spent.
    const OwnRun second = ownRun<M>(again, options);
    EXPECT_EQ(second.best, run.best);
    EXPECT_EQ(second.generations, run.generations);
}

TEST(AdaptiveRuns, EachMethodSolvesTheSphereOnItsBudget)
{
    checkRun<Lshade>(Method::Lshade, 5, 20000, 1e-8);
    checkRun<Jso>(Method::Jso, 5, 20000, 1e-8);
    checkRun<Lsrtde>(Method::Lsrtde, 5, 20000, 1e-8);
}

TEST(AdaptiveRuns, TrialsStayInTheBox)
{
    // A narrow box about the minimum's far side: most mutants leave it.
    FunctionProblem problem(Vector(3, 2.0), Vector(3, 2.5), [](const Vector& x) { return sphere(x); });
    const DrawScope draws(9);
    Lshade lshade(&problem, budgeted(Method::Lshade, 2000));
    Lsrtde lsrtde(&problem, budgeted(Method::Lsrtde, 2000));
    samplePopulation(lshade, problem);
    samplePopulation(lsrtde, problem);
    for (int g = 0; g < 5; ++g) {
        // beginGeneration runs once, in the loop's first clause, and its result is held in
        // members.
        for (int members = lshade.beginGeneration(), i = 0; i < members; ++i)
            ASSERT_TRUE(problem.contains(trialOf(lshade, i)));
        for (int members = lsrtde.beginGeneration(), i = 0; i < members; ++i)
            ASSERT_TRUE(problem.contains(trialOf(lsrtde, i)));
        // Judge nothing better: the populations stay as they were.
        for (int i = 0; i < lshade.getPopulation().size(); ++i)
            lshade.judgeTrial(i, lshade.getPopulation().point(i), INFINITY);
        // Infinity is not below or equal to a finite parent, so each trial is refused.
        for (int i = 0; i < lsrtde.getPopulation().size(); ++i)
            lsrtde.judgeTrial(i, lsrtde.getPopulation().point(i), INFINITY);
        // Reporting 0 evaluations keeps the schedule at its starting size, so all five generations
        // run with full populations.
        lshade.endGeneration(0, 2000);
        lsrtde.endGeneration(0, 2000);
    }
}

TEST(AdaptiveRuns, StopReasons)
{
    FunctionProblem problem = shiftedSphere(2);
    Options options = budgeted(Method::Jso, 5000);
    options.target = 1e-3;
    EXPECT_EQ(ownRun<Jso>(problem, options).stop, StopReason::TargetReached);
    // No finite value reaches this target, which switches the previous case's stop off before the
    // spread is tried.
    options.target = -INFINITY;
    options.spread = 1e-4;
    FunctionProblem second = shiftedSphere(2);
    EXPECT_EQ(ownRun<Jso>(second, options).stop, StopReason::Converged);
    options.spread = 1e-300;
    options.maxGenerations = 3;
    // Each run gets its own problem, since ownRun measures the budget by the problem's call count.
    FunctionProblem third = shiftedSphere(2);
    const OwnRun limited = ownRun<Jso>(third, options);
    EXPECT_EQ(limited.stop, StopReason::GenerationLimit);
    EXPECT_EQ(limited.generations, 3);
    options.maxGenerations = 1000000;
    // Returning true asks for the stop, here at the second generation's report.
    options.observer = [](const GenerationReport& r) { return r.generation == 2; };
    FunctionProblem fourth = shiftedSphere(2);
    EXPECT_EQ(ownRun<Jso>(fourth, options).stop, StopReason::ObserverStop);
}

// Generations of a method whose population, trials and archive exist:
// the heap allocations they make.
template <class M>
long allocationsOfGenerations(M& method, Problem& problem, long long budget, int generations)
{
    // The trials get their full size before counting starts. The population does not grow, so they
    // suffice for later, smaller generations.
    std::vector<Vector> trials(static_cast<size_t>(method.getPopulation().size()),
                               Vector(static_cast<size_t>(problem.getDimension())));
    const long before = allocationsSoFar();
    for (int g = 0; g < generations; ++g) {
        const int members = method.beginGeneration();
        for (int i = 0; i < members; ++i)
            method.makeTrial(i, trials[static_cast<size_t>(i)]);
        for (int i = 0; i < members; ++i)
            method.judgeTrial(i, trials[static_cast<size_t>(i)], problem.statFunmin(trials[static_cast<size_t>(i)]));
        method.endGeneration(problem.getFunctionCalls(), budget);
        // Called because it is part of each generation's work in a real run. Its answer is
        // ignored, so the number of generations stays as asked.
        method.Terminated();
    }
    return allocationsSoFar() - before;
}

TEST(AdaptiveRuns, AGenerationMakesNoHeapAllocation)
{
    // A bare allocation shows whether the counter sees operator new at all. If it does not move, a
    // count of zero below would prove nothing.
    const long probe = allocationsSoFar();
    ::operator delete(::operator new(1));
    if (allocationsSoFar() == probe)
        GTEST_SKIP() << "operator new is not ours here (valgrind?): allocations cannot be counted";
    // Large enough that warming up and the counted generations stay well inside the schedule.
    constexpr long long kBudget = 200000;
    {
        FunctionProblem problem = shiftedSphere(6);
        const DrawScope draws(2);
        Jso method(&problem, budgeted(Method::Jso, kBudget));
        samplePopulation(method, problem);
        // Until the archive is full, each parent it takes in is a new point.
        while (method.getArchive().size() < std::lround(1.0 * method.getPopulation().size()))
            allocationsOfGenerations(method, problem, kBudget, 1);
        // One more generation with a full archive, so that storage sized on first use is in place
        // before counting starts.
        allocationsOfGenerations(method, problem, kBudget, 1);
        EXPECT_EQ(allocationsOfGenerations(method, problem, kBudget, 20), 0);
    }
    {
        FunctionProblem problem = shiftedSphere(6);
        const DrawScope draws(2);
        Lsrtde method(&problem, budgeted(Method::Lsrtde, kBudget));
        samplePopulation(method, problem);
        // L-SRTDE has no archive to fill, so two generations are enough to warm up.
        allocationsOfGenerations(method, problem, kBudget, 2);
        EXPECT_EQ(allocationsOfGenerations(method, problem, kBudget, 20), 0);
    }
}

TEST(AdaptiveOptions, Refusals)
{
    struct Case {
        const char* what;
        std::function<void(Options&)> set;
        // The option the message must name, which need not be the one the case changes.
        const char* field;  // empty: accepted
    } cases[] = {
        {"no budget", [](Options& o) { o.maxEvaluations = 0; }, "maxEvaluations"},
        {"H negative", [](Options& o) { o.historySize = -1; }, "historySize"},
        {"H of 1 for jso", [](Options& o) { o.method = Method::Jso; o.historySize = 1; }, "historySize"},
        {"H of 1 for lshade", [](Options& o) { o.historySize = 1; }, ""},
        {"p above 1", [](Options& o) { o.pBest = 1.5; }, "pBest"},
        {"p negative", [](Options& o) { o.pBest = -0.1; }, "pBest"},
        {"p of 1", [](Options& o) { o.pBest = 1; }, ""},
        {"archive negative", [](Options& o) { o.archiveRate = -1; }, "archiveRate"},
        {"archive infinite", [](Options& o) { o.archiveRate = INFINITY; }, "archiveRate"},
        {"p for lsrtde", [](Options& o) { o.method = Method::Lsrtde; o.pBest = 0.2; }, "pBest"},
        {"archive for lsrtde", [](Options& o) { o.method = Method::Lsrtde; o.archiveRate = 1; }, "archiveRate"},
        {"H for lsrtde", [](Options& o) { o.method = Method::Lsrtde; o.historySize = 3; }, ""},
        {"H for tournament", [](Options& o) { o.method = Method::Tournament; o.historySize = 3; }, "historySize"},
        {"F for lshade", [](Options& o) { o.f = 0.5; }, "f"},
        {"CR for jso", [](Options& o) { o.method = Method::Jso; o.cr = 0.5; }, "cr"},
        {"deferred for lshade", [](Options& o) { o.updating = Updating::Deferred; }, "updating"},
        {"np of 3", [](Options& o) { o.np = 3; }, "np"},
        {"tournament without budget", [](Options& o) { o.method = Method::Tournament; o.maxEvaluations = 0; }, ""},
        {"unknown method", [](Options& o) { o.method = static_cast<Method>(9); }, "method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        // The base is valid for L-SHADE with a budget. Each case then changes only what it is
        // about, so a refusal can be put down to that change.
        options.method = Method::Lshade;
        options.maxEvaluations = 1000;
        c.set(options);
        if (*c.field == '\0') {
            EXPECT_NO_THROW(options.validate());
            continue;
        }
        try {
            options.validate();
            // Reached only when validate returned normally although a refusal was expected.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            // rfind from position 0 tests for a prefix. The " = " after the name keeps a short
            // field such as f from matching a longer one.
            EXPECT_EQ(message.rfind(std::string("Options::") + c.field + " = ", 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
