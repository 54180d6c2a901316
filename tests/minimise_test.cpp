#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "deopt/functionproblem.h"
#include "deopt/minimise.h"
#include "deopt/solver.h"
#include "deopt/problemtable.h"
#include "deopt/detail/statistics.h"
#include "deopt/detail/testproblems.h"
#include "test_support.h"

using namespace deopt;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// f(x) = sum x_i^2 on [-5, 5]^n.
double sphere(const Vector& x)
{
    double sum = 0.0;
    for (double xi : x)
        sum += xi * xi;
    return sum;
}

Vector sphereGradient(const Vector& x)
{
    Vector g(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        g[i] = 2 * x[i];
    return g;
}

const Vector kLower2(2, -5.0), kUpper2(2, 5.0);

// A word table lists its enum's values in their order, each token once, and
// finds each value by its token; a value outside the enum is not known.
template <typename Enum>
void expectWholeWordTable(int count)
{
    const std::vector<Words<Enum>>& table = wordTable<Enum>();
    ASSERT_EQ(table.size(), static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const Enum value = static_cast<Enum>(k);
        SCOPED_TRACE(tokenOf(value));
        EXPECT_EQ(table[k].value, value);
        EXPECT_EQ(findToken<Enum>(tokenOf(value)), value);
        EXPECT_GT(std::strlen(wordsOf(value).sentence), 0u);
        EXPECT_NE(tokens<Enum>().find(tokenOf(value)), std::string::npos);
    }
    EXPECT_FALSE(isKnown(static_cast<Enum>(count)));
    EXPECT_FALSE(isKnown(static_cast<Enum>(-1)));
    EXPECT_EQ(findToken<Enum>(std::string(tokenOf(static_cast<Enum>(0))) + " "), std::nullopt);
}

TEST(Words, EachTableHoldsItsEnumInOrderAndFindsEachToken)
{
    expectWholeWordTable<Polish>(5);
    expectWholeWordTable<PolishEnd>(8);
    expectWholeWordTable<Updating>(2);
    expectWholeWordTable<Method>(4);
}

TEST(MinimiseOptions, EachSettingOutOfRangeIsRefusedNamingItsField)
{
    const struct {
        const char* field;
        void (*spoil)(Options&);
    } cases[] = {
        {"np", [](Options& o) { o.np = 2; }},
        {"np", [](Options& o) { o.np = -1; }},
        {"f", [](Options& o) { o.f = 0; }},
        {"f", [](Options& o) { o.f = kNaN; }},
        {"f", [](Options& o) { o.f = kInf; }},
        {"cr", [](Options& o) { o.cr = 1.0; }},
        {"cr", [](Options& o) { o.cr = 0.0; }},
        {"maxGenerations", [](Options& o) { o.maxGenerations = 0; }},
        {"maxEvaluations", [](Options& o) { o.maxEvaluations = -5; }},
        {"target", [](Options& o) { o.target = kNaN; }},
        {"target", [](Options& o) { o.target = kInf; }},
        {"spread", [](Options& o) { o.spread = 0; }},
        {"polish", [](Options& o) { o.polish = static_cast<Polish>(7); }},
        {"polishTolerance", [](Options& o) { o.polishTolerance = -1e-3; }},
        {"polishToleranceRelative", [](Options& o) { o.polishToleranceRelative = -1e-3; }},
        {"polishToleranceRelative", [](Options& o) { o.polishToleranceRelative = kInf; }},
        {"polishMoves", [](Options& o) { o.polishMoves = -1; }},
        {"workers", [](Options& o) { o.workers = 0; }},
        {"batch", [](Options& o) { o.batch = -1; }},
        {"updating", [](Options& o) { o.updating = static_cast<Updating>(5); }},
        {"restarts", [](Options& o) { o.restarts = -2; }},
        {"restarts", [](Options& o) { o.restarts = -1; }},  // without a target or a budget it would never end
    };
    EXPECT_NO_THROW(Options().validate());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Options options;
        c.spoil(options);
        int calls = 0;
        try {
            minimise([&calls](const Vector& x) { ++calls; return sphere(x); }, kLower2, kUpper2, options);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(std::string("Options::") + c.field + " = ", 0), 0u) << message;
            EXPECT_NE(message.find("accepted"), std::string::npos) << message;
        }
        EXPECT_EQ(calls, 0);  // refused before anything ran
    }
}

// The generation reports a run showed its observer.
struct Watched {
    Result result;
    std::vector<GenerationReport> reports;
};

Watched watch(Objective f, const Vector& lower, const Vector& upper, Options options,
              int stopAfter = 0)
{
    Watched run;
    options.observer = [&run, stopAfter](const GenerationReport& r) {
        run.reports.push_back(r);
        return r.generation == stopAfter;
    };
    run.result = minimise(std::move(f), lower, upper, options);
    return run;
}

TEST(MinimiseStops, EachReasonIsReachedWhereItSays)
{
    const int np = 20;
    Options options = referenceOptions();
    options.np = np;
    options.seed = 3;

    {
        SCOPED_TRACE("converged");
        const Watched run = watch(sphere, kLower2, kUpper2, options);
        EXPECT_EQ(run.result.stop, StopReason::Converged);
        const GenerationReport& last = run.reports.back();
        EXPECT_LT(last.populationWorst - last.populationBest, options.spread);
        EXPECT_LT(run.result.fun, 1e-12);
        EXPECT_GT(run.result.polishMoves, 0);
    }
    {
        SCOPED_TRACE("generation limit");
        Options limited = options;
        limited.maxGenerations = 4;
        const Watched run = watch(sphere, kLower2, kUpper2, limited);
        EXPECT_EQ(run.result.stop, StopReason::GenerationLimit);
        EXPECT_EQ(run.result.generations, 4);
    }
    {
        SCOPED_TRACE("target");
        Options targeted = options;
        targeted.target = 0.01;
        targeted.polish = Polish::None;
        const Watched run = watch(sphere, kLower2, kUpper2, targeted);
        EXPECT_EQ(run.result.stop, StopReason::TargetReached);
        // The first generation whose best is at the target is the last.
        ASSERT_GE(run.reports.size(), 2u);
        EXPECT_LE(run.reports.back().bestValue, 0.01);
        EXPECT_GT(run.reports[run.reports.size() - 2].bestValue, 0.01);
        EXPECT_EQ(run.result.evaluations, np + np * run.result.generations);
    }
    {
        SCOPED_TRACE("budget in the evolution");
        Options budget = options;
        budget.maxEvaluations = 75;  // 20 samples, 2 generations and 15 trials of a third
        const Watched run = watch(sphere, kLower2, kUpper2, budget);
        EXPECT_EQ(run.result.stop, StopReason::EvaluationBudget);
        EXPECT_EQ(run.result.evaluations, 75);
        EXPECT_EQ(run.reports.size(), 2u);
        EXPECT_EQ(run.result.generations, 3);
        EXPECT_EQ(run.result.polishMoves, 0);
    }
    {
        SCOPED_TRACE("observer");
        const Watched run = watch(sphere, kLower2, kUpper2, options, 3);
        EXPECT_EQ(run.result.stop, StopReason::ObserverStop);
        EXPECT_EQ(run.result.generations, 3);
        EXPECT_GT(run.result.polishMoves, 0);  // the polish still runs
    }
    {
        SCOPED_TRACE("cannot evolve");
        const Watched run = watch([](const Vector&) { return kInf; }, kLower2, kUpper2, options);
        EXPECT_EQ(run.result.stop, StopReason::CannotEvolve);
        EXPECT_EQ(run.result.generations, 1);
        EXPECT_EQ(run.reports.back().evaluations, np);  // no trial
    }
}

TEST(MinimiseStops, ABudgetCutsThePolishAtItsLastEvaluation)
{
    Options options = referenceOptions();
    options.np = 20;
    options.seed = 3;
    const Result whole = minimise(sphere, sphereGradient, kLower2, kUpper2, options);
    ASSERT_EQ(whole.stop, StopReason::Converged);
    const int evolution = 20 + 20 * whole.generations;
    ASSERT_GT(whole.evaluations, evolution + 3);

    options.maxEvaluations = evolution + 3;
    const Result cut = minimise(sphere, sphereGradient, kLower2, kUpper2, options);
    EXPECT_EQ(cut.stop, StopReason::EvaluationBudget);
    EXPECT_EQ(cut.evaluations, evolution + 3);
    EXPECT_EQ(cut.generations, whole.generations);
    EXPECT_LE(cut.fun, cut.history.back().value);
}

// The evaluations of a run's evolution: those made by its last generation.
int evolutionEvaluations(const Watched& run)
{
    int made = 0;
    for (const GenerationReport& report : run.reports)
        if (report.polishMoves == 0)
            made = report.evaluations;
    return made;
}

// A polish with a budget of its own keeps that budget, at most half the
// run's, from the evolution, which ends at the first generation's end by
// which it has made the rest; without such a polish the budget ends the run.
TEST(MinimiseStops, ThePolishKeepsItsShareOfTheBudget)
{
    const ProblemEntry& rastrigin = *findProblem("rastrigin");
    const auto f = [&rastrigin](const Vector& x) { return rastrigin.objective(x); };
    const Vector lower = rastrigin.lower(4), upper = rastrigin.upper(4);
    struct Case {
        long long budget, polishBudget;
        Polish polish;
        int evolutionEnd;  // 0: the budget ends the run
    };
    // With 20 members a generation ends at 20 + 20 k evaluations.
    const Case cases[] = {
        {1010, 1000, Polish::Lbfgsb, 520},   // half of 1010 kept: 505 for the evolution
        {3010, 200, Polish::Lbfgsb, 2820},   // the polish's own 200 kept: 2810
        {1010, 1000, Polish::Armijo, 520},
        {1010, 0, Polish::Lbfgsb, 0},        // no budget of its own: nothing kept
        {1010, 1000, Polish::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " " + std::to_string(c.polishBudget) + " " + tokenOf(c.polish));
        Options options;
        options.np = 20;
        options.seed = 5;
        options.spread = 1e-300;  // no convergence before the budget
        options.maxEvaluations = c.budget;
        options.polishMaxEvaluations = c.polishBudget;
        options.polish = c.polish;
        const Watched run = watch(f, lower, upper, options);
        EXPECT_LE(run.result.evaluations, c.budget);
        if (c.evolutionEnd == 0) {
            EXPECT_EQ(run.result.stop, StopReason::EvaluationBudget);
            EXPECT_EQ(run.result.evaluations, c.budget);
            continue;
        }
        // A polish that spends what is left ends the run at the budget.
        if (run.result.polishEnd == PolishEnd::Budget)
            EXPECT_EQ(run.result.stop, StopReason::EvaluationBudget);
        else
            EXPECT_EQ(run.result.stop, StopReason::EvolutionBudget);
        EXPECT_EQ(evolutionEvaluations(run), c.evolutionEnd);
        EXPECT_NE(run.result.polishEnd, PolishEnd::NotRun);
        EXPECT_GT(run.result.evaluations, c.evolutionEnd);
    }
    // A first population of 20 already makes the 15 left to the evolution of
    // a budget of 30: the polish follows it, before any generation.
    Options small;
    small.np = 20;
    small.seed = 5;
    small.maxEvaluations = 30;
    const Result polishedAtOnce = minimise(f, lower, upper, small);
    EXPECT_EQ(polishedAtOnce.generations, 0);
    EXPECT_NE(polishedAtOnce.polishEnd, PolishEnd::NotRun);
    EXPECT_GT(polishedAtOnce.evaluations, 20);
}

// Each method plans its evolution over the budget less the polish's share:
// its points are those of a run without a polish given that budget alone,
// whatever the batch and the workers.
TEST(MinimiseStops, EachMethodPlansItsEvolutionOverTheBudgetLessThePolishsShare)
{
    const ProblemEntry& rastrigin = *findProblem("rastrigin");
    const Vector lower = rastrigin.lower(4), upper = rastrigin.upper(4);
    for (Method method : {Method::Tournament, Method::Lshade, Method::Jso, Method::Lsrtde}) {
        SCOPED_TRACE(tokenOf(method));
        std::vector<Vector> shared, alone;
        const auto recording = [&rastrigin](std::vector<Vector>& points) {
            return [&rastrigin, &points](const Vector& x) {
                points.push_back(x);
                return rastrigin.objective(x);
            };
        };
        Options options;
        options.method = method;
        options.np = 20;
        options.seed = 9;
        options.spread = 1e-300;
        options.maxEvaluations = 1600;  // 800 kept for the polish
        const Result polished = minimise(recording(shared), lower, upper, options);
        Options evolutionAlone = options;
        evolutionAlone.maxEvaluations = 800;
        evolutionAlone.polish = Polish::None;
        minimise(recording(alone), lower, upper, evolutionAlone);

        ASSERT_EQ(alone.size(), 800u);
        ASSERT_GT(shared.size(), alone.size());
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), shared.begin()));
        EXPECT_EQ(polished.stop, StopReason::EvolutionBudget);

        Options batched = options;
        batched.batch = 7;
        batched.workers = 3;
        const Result again = minimise([&rastrigin](const Vector& x) { return rastrigin.objective(x); }, lower,
                                      upper, batched);
        EXPECT_EQ(again.x, polished.x);
        EXPECT_EQ(again.evaluations, polished.evaluations);
        EXPECT_EQ(again.polishMoves, polished.polishMoves);
    }
}

TEST(MinimiseStops, AFullCounterEndsTheRunWithItsOwnReason)
{
    // A problem whose counter can take only 50 more evaluations stands for one
    // whose int counter is about to overflow.
    FunctionProblem problem(kLower2, kUpper2, sphere, sphereGradient);
    problem.setEvaluationLimit(50);
    Options options;
    options.np = 20;
    const Result result = minimise(problem, options);
    EXPECT_EQ(result.stop, StopReason::CounterFull);
    EXPECT_EQ(result.evaluations, 50);
    EXPECT_EQ(problem.getFunctionCalls(), 0);  // the result is the run's record; the problem's own stays
    EXPECT_EQ(problem.getEvaluationLimit(), 50);  // the run leaves the problem's limit as it found it
    EXPECT_FALSE(describe(result.stop).empty());
}

TEST(MinimiseStops, AnObjectiveThatThrowsLeavesTheProblemItsOwnLimit)
{
    int calls = 0;
    FunctionProblem problem(kLower2, kUpper2, [&calls](const Vector& x) {
        if (++calls == 30)
            throw std::runtime_error("the objective failed");
        return sphere(x);
    });
    const long long own = problem.getEvaluationLimit();
    Options options;
    options.np = 20;
    options.maxEvaluations = 100;
    EXPECT_THROW(minimise(problem, options), std::runtime_error);
    EXPECT_EQ(problem.getEvaluationLimit(), own);
}

TEST(MinimiseCounts, EvaluationsIncludeTheObjectiveCallsOfCentralDifferences)
{
    for (const bool analytic : {false, true}) {
        SCOPED_TRACE(analytic ? "analytic gradient" : "central differences");
        long long calls = 0;
        long long gradientCalls = 0;
        const Objective counted = [&calls](const Vector& x) { ++calls; return sphere(x); };
        Gradient gradient;
        if (analytic)
            gradient = [&gradientCalls](const Vector& x) { ++gradientCalls; return sphereGradient(x); };
        Options options;
        options.np = 20;
        const Result result = minimise(counted, gradient, kLower2, kUpper2, options);
        ASSERT_GT(result.polishMoves, 0);
        EXPECT_EQ(result.evaluations, calls);
        EXPECT_EQ(result.gradientEvaluations, gradientCalls);
        EXPECT_EQ(gradientCalls > 0, analytic);
        // The last improvement recorded is the run's result.
        EXPECT_EQ(result.history.back().value, result.fun);
    }
}

TEST(MinimiseHistory, RecordsEveryStrictImprovementAtTheEvaluationThatMadeIt)
{
    // Values that go down and up by evaluation number; the improvements are
    // the evaluations whose value is below every earlier one.
    long long n = 0;
    Vector values;
    const Objective noisy = [&](const Vector& x) {
        const double v = sphere(x) + ((++n % 3 == 0) ? 1.0 : 0.0);
        values.push_back(v);
        return v;
    };
    Options options;
    options.np = 10;
    options.maxGenerations = 5;
    options.polish = Polish::None;
    const Result result = minimise(noisy, kLower2, kUpper2, options);
    std::vector<Improvement> expected;
    double best = kNoValue;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < best) {
            best = values[i];
            expected.push_back({static_cast<long long>(i) + 1, best});
        }
    }
    ASSERT_EQ(result.history.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.history[i].evaluation, expected[i].evaluation);
        EXPECT_EQ(result.history[i].value, expected[i].value);
    }
    EXPECT_EQ(result.fun, best);
}

TEST(MinimiseIndependence, TheSameSeedGivesTheSameResultOnAnyThreadInterleavedOrNested)
{
    Options options;
    options.np = 30;
    options.seed = 11;
    const auto run = [&] { return minimise(sphere, sphereGradient, kLower2, kUpper2, options); };
    const Result alone = run();

    Result onAnotherThread;
    std::thread([&] { onAnotherThread = run(); }).join();

    // A run of another seed inside every evaluation of this one.
    Options inner = options;
    inner.seed = 99;
    inner.maxGenerations = 2;
    const Result nested = minimise(
        [&](const Vector& x) {
            minimise(sphere, kLower2, kUpper2, inner);
            return sphere(x);
        },
        sphereGradient, kLower2, kUpper2, options);

    // The thread's own sequence is left as the runs found it.
    seedDraws(5);
    const int first = drawInteger();
    seedDraws(5);
    run();
    EXPECT_EQ(drawInteger(), first);

    for (const Result* other : {static_cast<const Result*>(&onAnotherThread), &nested}) {
        EXPECT_EQ(other->x, alone.x);
        EXPECT_EQ(other->fun, alone.fun);
        EXPECT_EQ(other->evaluations, alone.evaluations);
        EXPECT_EQ(other->generations, alone.generations);
    }
}

TEST(MinimiseReference, TheReferenceExperimentGivesThePinnedReport)
{
    // The report of the 30 reference runs, computed through minimise.
    Statistics statistics;
    const Vector lower(7, -5.0), upper(7, 5.0);
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Options options = referenceOptions();
        options.seed = seed;
        const Result result = minimise([](const Vector& x) { return styblinskiTang(x, 7); },
                                       [](const Vector& x) { return styblinskiTangGradient(x, 7); }, lower,
                                       upper, options);
        EXPECT_EQ(result.stop, StopReason::Converged);
        statistics.addRun(result.fun, static_cast<int>(result.evaluations));
    }
    const std::vector<std::string> report = printedLines([&] { statistics.printStatistics(); });

    std::ifstream pinned(DEOPT_EXPECTED_OUTPUT);
    std::vector<std::string> expected;
    bool inReport = false;
    for (std::string line; std::getline(pinned, line);) {
        inReport = inReport || line.rfind("Executions:", 0) == 0;
        if (inReport)
            expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 2u + 30u + 3u);
    EXPECT_EQ(report, expected);
}

}  // namespace

namespace {

// Calls of an objective with the lowest value met inside its box and whether
// any call fell outside.
struct BoxWatch {
    Vector lower, upper;
    double lowest = std::numeric_limits<double>::infinity();
    bool outside = false;

    double operator()(const Vector& x, double value)
    {
        for (size_t i = 0; i < x.size(); ++i)
            outside = outside || !(lower[i] <= x[i] && x[i] <= upper[i]);
        lowest = std::min(lowest, value);
        return value;
    }
};

TEST(MinimiseSoundness, TheResultIsTheLowestValueEvaluatedInsideTheBoxDifferencesIncluded)
{
    // Without a gradient the polish's differences are calls like any other.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        BoxWatch watched{kLower2, kUpper2};
        Options options;
        options.seed = seed;
        options.np = 12;
        const Result r = minimise([&](const Vector& x) { return watched(x, sphere(x) + std::cos(7 * x[0])); },
                                  kLower2, kUpper2, options);
        EXPECT_EQ(r.fun, watched.lowest);
        EXPECT_FALSE(watched.outside);
    }
}

TEST(MinimiseSoundness, AnObjectiveDefinedOnlyOnItsBoxIsNeverCalledOutside)
{
    // sqrt(x) + sqrt(y) on [0, 1]^2, smallest at the corner the polish runs into.
    const Vector lower{0.0, 0.0}, upper{1.0, 1.0};
    for (Polish polish : {Polish::Armijo, Polish::Golden, Polish::Fibonacci}) {
        SCOPED_TRACE(tokenOf(polish));
        BoxWatch watched{lower, upper};
        Options options;
        options.polish = polish;
        options.polishMoves = 200;
        const Result r = minimise(
            [&](const Vector& x) {
                if (x[0] < 0 || x[1] < 0)
                    throw std::domain_error("sqrt of a negative number");
                return watched(x, std::sqrt(x[0]) + std::sqrt(x[1]));
            },
            lower, upper, options);
        EXPECT_FALSE(watched.outside);
        EXPECT_EQ(r.fun, watched.lowest);
        EXPECT_NE(r.polishEnd, PolishEnd::NotRun);
    }
}

TEST(MinimiseSoundness, HugeValuesAndHugeBoxesGiveRealResults)
{
    // Every value at or above 1e100 is still a value: the lowest one is the result.
    BoxWatch huge{kLower2, kUpper2};
    const Result big = minimise([&](const Vector& x) { return huge(x, 1e120 * (1 + sphere(x))); }, kLower2, kUpper2);
    EXPECT_EQ(big.fun, huge.lowest);
    ASSERT_EQ(big.x.size(), 2u);
    EXPECT_LE(std::fabs(big.x[0]), 5.0);

    // A box wider than the largest double: samples and trials stay inside
    // and finite, whichever the method (steps there overflow to infinities).
    const Vector lower(2, -1e308), upper(2, 1e308);
    for (const Words<Method>& method : wordTable<Method>()) {
        SCOPED_TRACE(method.token);
        Options options;
        options.method = method.value;
        options.maxEvaluations = 4000;
        BoxWatch wide{lower, upper};
        const Result r = minimise([&](const Vector& x) { return wide(x, std::fabs(x[0]) + std::fabs(x[1])); },
                                  lower, upper, options);
        EXPECT_FALSE(wide.outside);
        EXPECT_TRUE(std::isfinite(r.fun));
        EXPECT_EQ(r.fun, wide.lowest);
    }

    // No value at all: NaN, which no one takes for a minimum.
    const Result none = minimise([](const Vector&) { return kNaN; }, kLower2, kUpper2);
    EXPECT_TRUE(std::isnan(none.fun));
    ASSERT_EQ(none.x.size(), 2u);
    EXPECT_TRUE(std::isnan(none.x[0]));
}

TEST(MinimisePolish, TheResultSaysHowThePolishEnded)
{
    struct Case {
        const char* name;
        Options options;
        PolishEnd end;
    } cases[] = {
        {"converged", referenceOptions(), PolishEnd::Converged},
        {"move limit", [] { Options o = referenceOptions(); o.polishMoves = 1; o.polishTolerance = 1e-300; return o; }(),
         PolishEnd::MoveLimit},
        {"no polish", [] { Options o = referenceOptions(); o.polish = Polish::None; return o; }(), PolishEnd::NotRun},
        {"budget", [] { Options o = referenceOptions(); o.maxEvaluations = 2000; o.np = 200; o.maxGenerations = 9; return o; }(),
         PolishEnd::Budget},
        {"observer", [] { Options o = referenceOptions(); o.polishTolerance = 1e-300; o.polishMoves = 1000; o.observer =
             [](const GenerationReport& r) { return r.polishMoves >= 100; }; return o; }(), PolishEnd::ObserverStop},
        // L-BFGS-B's iterations each cost a gradient: the observer hears of every one.
        {"observer of L-BFGS-B", [] { Options o; o.polish = Polish::Lbfgsb; o.observer =
             [](const GenerationReport& r) { return r.polishMoves >= 2; }; return o; }(), PolishEnd::ObserverStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = minimise([](const Vector& x) { return sphere(x) + std::fabs(x[0]); }, kLower2, kUpper2,
                                  c.options);
        EXPECT_EQ(r.polishEnd, c.end);
        EXPECT_FALSE(std::string(wordsOf(r.polishEnd).sentence).empty());
        if (c.end == PolishEnd::MoveLimit) {
            EXPECT_EQ(r.polishMoves, 1);
        }
        if (c.end == PolishEnd::ObserverStop) {
            EXPECT_EQ(r.polishMoves, c.options.polish == Polish::Lbfgsb ? 2 : 100);
        }
    }
}

}  // namespace

namespace {

TEST(MinimiseRestarts, RestartsSpanTheBudgetAndTheTargetAndStayAFunctionOfTheSeed)
{
    const ProblemEntry& rastrigin = *findProblem("rastrigin");
    const auto f = [&rastrigin](const Vector& x) { return rastrigin.objective(x); };
    Options options;
    options.np = 20;
    options.restarts = 3;
    options.maxGenerations = 30;
    options.maxEvaluations = 4000;
    const Vector lower = rastrigin.lower(5), upper = rastrigin.upper(5);
    const Result r = minimise(f, lower, upper, options);
    EXPECT_GE(r.restarts, 1);
    EXPECT_LE(r.restarts, 3);
    EXPECT_LE(r.evaluations, 4000);
    // The history counts evaluations across restarts: numbers keep rising.
    for (size_t k = 1; k < r.history.size(); ++k)
        EXPECT_GT(r.history[k].evaluation, r.history[k - 1].evaluation);
    // A function of its seed, with or without batches.
    Options batched = options;
    batched.batch = 6;
    const Result again = minimise(f, lower, upper, batched);
    EXPECT_EQ(again.x, r.x);
    EXPECT_EQ(again.evaluations, r.evaluations);
    EXPECT_EQ(again.restarts, r.restarts);

    // Until the target: the restarts end when the best value reaches it.
    Options untilTarget = options;
    untilTarget.restarts = -1;
    untilTarget.maxEvaluations = 200000;
    untilTarget.target = 1e-8;
    const Result hit = minimise(f, lower, upper, untilTarget);
    // The last gradient's differences are made all or none, so the budget may
    // end a few calls short of its count.
    EXPECT_TRUE(hit.fun <= 1e-8 || hit.evaluations > 200000 - 10) << hit.fun << " after " << hit.evaluations;
    EXPECT_GT(hit.restarts, 0);
}

// Seed 0, which SciPy's users pass, is a run of its own: its first point and
// each restart's first point are none of seed 1's (whose run the generator
// once made for it), and a batched run of it is the serial one.
TEST(MinimiseRestarts, SeedZeroRunsAndRestartsOnSequencesOfItsOwn)
{
    struct Run {
        std::vector<Vector> starts;  // the first point of the run and of each restart
        Result result;
    };
    const auto runOf = [](unsigned seed, int batch) {
        Options options;
        options.seed = seed;
        options.np = 10;
        options.maxGenerations = 5;
        options.restarts = 2;
        options.batch = batch;
        std::vector<Vector> points;
        Run run;
        run.result = minimise(
            [&points](const std::vector<Vector>& batchPoints, std::vector<double>& values) {
                for (size_t k = 0; k < batchPoints.size(); ++k) {
                    points.push_back(batchPoints[k]);
                    values[k] = sphere(batchPoints[k]);
                }
            },
            kLower2, kUpper2, options);
        run.starts.push_back(points.at(0));
        // Serial: the points in the run's order, restart k's first at restartEvaluations[k - 1].
        for (long long before : run.result.restartEvaluations)
            run.starts.push_back(points.at(static_cast<size_t>(before)));
        return run;
    };
    const Run zero = runOf(0, 1), one = runOf(1, 1);
    ASSERT_EQ(zero.result.restarts, 2);
    ASSERT_EQ(one.result.restarts, 2);
    for (size_t k = 0; k < zero.starts.size(); ++k)
        EXPECT_NE(zero.starts[k], one.starts[k]) << "start " << k;
    const Run batched = runOf(0, 7);
    EXPECT_EQ(batched.result.x, zero.result.x);
    EXPECT_EQ(batched.result.evaluations, zero.result.evaluations);
    EXPECT_EQ(batched.result.restartEvaluations, zero.result.restartEvaluations);
}

TEST(MinimiseRestarts, IpopDoublesThePopulationAtEachRestart)
{
    Options options;
    options.np = 10;
    options.restarts = 2;
    options.ipop = true;
    options.maxGenerations = 3;
    options.polish = Polish::None;
    std::vector<int> evaluations;
    options.observer = [&](const GenerationReport& r) {
        evaluations.push_back(r.evaluations);
        return false;
    };
    const Result r = minimise(sphere, kLower2, kUpper2, options);
    ASSERT_EQ(r.restarts, 2);
    ASSERT_EQ(evaluations.size(), 9u);  // three generations a run
    // The first run made 10 samples and 3 generations of 10; the second 20 and 3 of 20.
    EXPECT_EQ(r.restartEvaluations, (std::vector<long long>{40, 120}));
    // Each generation costs NP evaluations: 10, then 20, then 40.
    EXPECT_EQ(evaluations[1] - evaluations[0], 10);
    EXPECT_EQ(evaluations[4] - evaluations[3], 20);
    EXPECT_EQ(evaluations[7] - evaluations[6], 40);
}

// In a child process that may start few threads, minimise on more workers
// than that: exits 0 when it refuses them with an error saying so. A hang
// ends with the alarm's signal.
[[noreturn]] void minimiseOnMoreThreadsThanStart()
{
    constexpr unsigned kSecondsToHang = 60;
    alarm(kSecondsToHang);
    // The limit on a user's threads binds only a user without privileges.
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(3);
    constexpr rlim_t kFewThreads = 16;
    const rlimit few{kFewThreads, kFewThreads};
    if (setrlimit(RLIMIT_NPROC, &few) != 0)
        _exit(3);
    Options options;
    options.workers = 64;
    options.maxGenerations = 2;
    try {
        minimise(sphere, kLower2, kUpper2, options);
    } catch (const std::runtime_error& error) {
        _exit(std::strstr(error.what(), "Options::workers = 64: the system started only ") != nullptr ? 0 : 2);
    }
    _exit(1);
}

TEST(MinimiseWorkers, ThreadsTheSystemCannotStartAreAnErrorNotAHangOrACrash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(minimiseOnMoreThreadsThanStart(), testing::ExitedWithCode(0), "");
}

// A problem without variables has no point to evaluate: every front end of
// the library refuses it rather than report "no value" as a result.
class NoVariables final : public Problem {
public:
    NoVariables() : Problem(0) {}
    double funmin(Vector&) override { return 0.0; }
    Vector gradient(Vector& x) override { return x; }
};

TEST(MinimiseVariables, AProblemWithoutVariablesIsRefusedByEveryFrontEnd)
{
    const Vector none;
    const std::vector<std::pair<const char*, std::function<void()>>> fronts = {
        {"minimise", [&] { minimise(sphere, none, none); }},
        {"minimise with a gradient", [&] { minimise(sphere, sphereGradient, none, none); }},
        {"minimise in batches",
         [&] { minimise([](const std::vector<Vector>& points, std::vector<double>& values) {
                            values.assign(points.size(), 0.0);
                        }, none, none); }},
        {"minimise of a Problem", [] { NoVariables problem; minimise(problem); }},
        {"Solver", [&] { Solver solver(none, none); }},
        {"FunctionProblem", [&] { FunctionProblem problem(none, none, sphere); }},
    };
    for (const auto& [front, call] : fronts) {
        SCOPED_TRACE(front);
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "the problem has no variables; a run needs at least one");
        }
    }
}

// The points a run evaluated, in the order its front end handed them out.
struct Recorded {
    std::vector<Vector> points;
    Result result;
};

// Every front end of the library, running `options` over [-5, 5]^2 of the
// sphere and recording each point it evaluates.
const std::vector<std::pair<const char*, std::function<Recorded(const Options&)>>>& frontEnds()
{
    static const std::vector<std::pair<const char*, std::function<Recorded(const Options&)>>> fronts = {
        {"minimise",
         [](const Options& options) {
             Recorded run;
             run.result = minimise([&run](const Vector& x) { run.points.push_back(x); return sphere(x); }, kLower2,
                                   kUpper2, options);
             return run;
         }},
        {"minimise in batches of 8",
         [](Options options) {
             options.batch = 8;
             Recorded run;
             run.result = minimise(
                 [&run](const std::vector<Vector>& points, std::vector<double>& values) {
                     for (size_t k = 0; k < points.size(); ++k) {
                         run.points.push_back(points[k]);
                         values[k] = sphere(points[k]);
                     }
                 },
                 kLower2, kUpper2, options);
             return run;
         }},
        {"minimise of a Problem",
         [](const Options& options) {
             Recorded run;
             FunctionProblem problem(kLower2, kUpper2, [&run](const Vector& x) {
                 run.points.push_back(x);
                 return sphere(x);
             });
             run.result = minimise(problem, options);
             return run;
         }},
    };
    return fronts;
}

// SciPy's x0: the first member of the first population, put in place of its
// sample after the draws, so the rest of the run's first population is the
// run's without it, draw for draw.
TEST(MinimiseStart, X0IsTheFirstPointEvaluatedAndTheOtherMembersAreUnchanged)
{
    Options plain;
    plain.seed = 5;
    plain.np = 12;
    plain.maxGenerations = 4;
    plain.polish = Polish::None;
    Options started = plain;
    started.x0 = {1.5, -2.25};
    for (const auto& [front, run] : frontEnds()) {
        SCOPED_TRACE(front);
        const Recorded without = run(plain), with = run(started);
        ASSERT_GE(with.points.size(), 12u);
        EXPECT_EQ(with.points[0], started.x0);
        EXPECT_NE(without.points[0], started.x0);
        for (size_t k = 1; k < 12; ++k)
            EXPECT_EQ(with.points[k], without.points[k]) << "member " << k;
        // Its value counts as any member's: an evaluation, and the first best.
        ASSERT_FALSE(with.result.history.empty());
        EXPECT_EQ(with.result.history[0].evaluation, 1);
        EXPECT_EQ(with.result.history[0].value, sphere(started.x0));
        if (std::string(front) != "minimise in batches of 8") {
            EXPECT_EQ(static_cast<long long>(with.points.size()), with.result.evaluations);
        }
    }

    // At the minimiser, the run's best is found by its first evaluation.
    Options atMinimum = plain;
    atMinimum.x0 = {0.0, 0.0};
    EXPECT_EQ(minimise(sphere, kLower2, kUpper2, atMinimum).fun, 0.0);

    // A restart samples its population whole: x0 is the first run's alone.
    Options restarted = started;
    restarted.restarts = 1;
    const Recorded twice = frontEnds()[0].second(restarted);
    ASSERT_EQ(twice.result.restarts, 1);
    const size_t restartStart = static_cast<size_t>(twice.result.restartEvaluations.at(0));
    EXPECT_EQ(twice.points.at(0), started.x0);
    EXPECT_NE(twice.points.at(restartStart), started.x0);
}

TEST(MinimiseStart, AnX0ThatIsNoPointOfTheBoxIsRefusedBeforeAnyCall)
{
    const struct {
        const char* what;
        Vector x0;
        const char* named;  // in the message, after "Options::x0 = "
    } cases[] = {
        {"too long", {1.0, 2.0, 3.0}, "1,2,3: accepted: finite coordinates, one per variable, within the box, 2 coordinates"},
        {"too short", {1.0}, "1: accepted: finite coordinates, one per variable, within the box, 2 coordinates"},
        {"NaN", {kNaN, 0.0}, "nan,0: accepted: finite coordinates"},
        {"infinite", {0.0, -kInf}, "0,-inf: accepted: finite coordinates"},
        {"above the box", {6.0, 0.0}, "6,0: accepted: finite coordinates, one per variable, within the box; "
                                      "coordinate 0, 6, lies outside [-5, 5]"},
        {"just below", {0.0, -5.000000000000001}, "coordinate 1, -5.0000000000000009, lies outside [-5, 5]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.x0 = c.x0;
        for (const auto& [front, run] : frontEnds()) {
            SCOPED_TRACE(front);
            try {
                const Recorded made = run(options);
                ADD_FAILURE() << "accepted after " << made.points.size() << " calls";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(std::string(error.what()).rfind("Options::x0 = ", 0), 0u) << error.what();
                EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
            }
        }
        EXPECT_THROW(Solver(kLower2, kUpper2, options), std::invalid_argument);
    }
    // Its edges are the box's.
    Options edges;
    edges.x0 = {-5.0, 5.0};
    edges.maxGenerations = 1;
    for (const auto& [front, run] : frontEnds())
        EXPECT_EQ(run(edges).points.at(0), edges.x0) << front;
}

}  // namespace
