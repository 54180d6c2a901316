#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "deopt/collection.h"
#include "deopt/demethod.h"
#include "deopt/functionproblem.h"
#include "deopt/detail/gradientwithls.h"
#include "test_support.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

TEST(DeMethodSettings, DefaultsAndSetterRanges)
{
    Test2nProblem problem(7);
    DeMethod fresh(&problem);
    EXPECT_EQ(fresh.getNP(), 70);
    EXPECT_EQ(fresh.getF(), 0.8);
    EXPECT_EQ(fresh.getCR(), 0.9);
    EXPECT_EQ(fresh.getMaxiters(), 1000);

    struct Case {
        const char* call;
        std::function<void(DeMethod&)> set;
        std::function<double(DeMethod&)> get;
        double expected;
    } cases[] = {
        {"setNP(0)", [](DeMethod& m) { m.setNP(0); }, [](DeMethod& m) { return m.getNP(); }, 70},
        {"setNP(-3)", [](DeMethod& m) { m.setNP(-3); }, [](DeMethod& m) { return m.getNP(); }, 70},
        {"setNP(1)", [](DeMethod& m) { m.setNP(1); }, [](DeMethod& m) { return m.getNP(); }, 1},
        {"setF(0)", [](DeMethod& m) { m.setF(0); }, [](DeMethod& m) { return m.getF(); }, 0.8},
        {"setF(-1)", [](DeMethod& m) { m.setF(-1); }, [](DeMethod& m) { return m.getF(); }, 0.8},
        {"setF(2.5)", [](DeMethod& m) { m.setF(2.5); }, [](DeMethod& m) { return m.getF(); }, 2.5},
        {"setCR(0.0)", [](DeMethod& m) { m.setCR(0.0); }, [](DeMethod& m) { return m.getCR(); }, 0.9},
        {"setCR(1.0)", [](DeMethod& m) { m.setCR(1.0); }, [](DeMethod& m) { return m.getCR(); }, 0.9},
        {"setCR(0.5)", [](DeMethod& m) { m.setCR(0.5); }, [](DeMethod& m) { return m.getCR(); }, 0.5},
        {"setMaxiters(0)", [](DeMethod& m) { m.setMaxiters(0); },
         [](DeMethod& m) { return m.getMaxiters(); }, 1000},
        {"setMaxiters(1)", [](DeMethod& m) { m.setMaxiters(1); },
         [](DeMethod& m) { return m.getMaxiters(); }, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.call);
        DeMethod method(&problem);
        c.set(method);
        EXPECT_EQ(c.get(method), c.expected);
    }
}

TEST(DeMethodSettings, DefaultPopulationIsTenPerVariableAndNeverOverflows)
{
    struct Case {
        int dimension;
        int population;
    } cases[] = {
        {0, 0}, {7, 70}, {214748364, 2147483640}, {214748365, INT_MAX}, {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimension);
        EXPECT_EQ(defaultPopulation(c.dimension), c.population);
    }
}

// Runs `method` and returns its progress lines.
std::vector<std::string> solve(DeMethod& method)
{
    return printedLines([&] { method.Solve(); });
}

std::string progressLine(int iter, double besty)
{
    char line[64];
    snprintf(line, sizeof line, "DE. ITER=%4d BESTVALUE=%20.10lg", iter, besty);
    return line;
}

struct Polish {
    int evaluations;
    Vector x;
    double y;
};

// The Armijo polish started at (x, y), replayed on a fresh Styblinski-Tang
// problem, over [left, right] when a box is given.
Polish replayPolish(int dimension, Vector x, double y, Vector left = {}, Vector right = {})
{
    Test2nProblem replay(dimension);
    if (!left.empty()) {
        replay.setLeftMargin(left);
        replay.setRightMargin(right);
    }
    GradientWithLS descent(&replay);
    descent.setPoint(x, y);
    const int before = replay.getFunctionCalls();
    descent.Solve();
    return {replay.getFunctionCalls() - before, descent.getBestx(), descent.getBesty()};
}

// The evolution's best: the first of the lowest values among its evaluations.
void evolutionBest(const RecordingProblem& problem, int evaluations, Vector& x, double& y)
{
    const auto lowest = std::min_element(problem.values.begin(), problem.values.begin() + evaluations);
    x = problem.points[lowest - problem.values.begin()];
    y = *lowest;
}

TEST(DeMethodRun, EvaluationsAddUpToPopulationGenerationsAndPolish)
{
    // Every seed of the experiment, so that each of its reported counts is checked.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        Test2nProblem styblinskiTang(7);
        RecordingProblem problem(styblinskiTang);
        seedDraws(seed);
        DeMethod method(&problem);
        const std::vector<std::string> lines = solve(method);
        const int generations = static_cast<int>(lines.size());
        ASSERT_GT(generations, 1);
        ASSERT_LT(generations, 1000);

        // The evolution's best is the lowest value of its own evaluations; the
        // progress lines show it, and the polish starts from it.
        const int evolution = 70 + 70 * generations;
        Vector start;
        double startValue;
        evolutionBest(problem, evolution, start, startValue);
        for (int g = 0; g < generations; ++g)
            ASSERT_EQ(lines[g].substr(0, 13), progressLine(g + 1, 0).substr(0, 13));
        EXPECT_EQ(lines.back(), progressLine(generations, startValue));

        // The start point drawn by the polish's descent is counted too.
        const Polish polish = replayPolish(7, start, startValue);
        EXPECT_GE(polish.evaluations, 3);
        EXPECT_EQ(problem.getFunctionCalls(), evolution + 1 + polish.evaluations);
        EXPECT_EQ(method.getBestx(), polish.x);
        EXPECT_EQ(method.getBesty(), polish.y);
        // The reported best is the problem's: the lowest value ever evaluated, which
        // a line-search trial point of the polish may hold.
        EXPECT_EQ(problem.getBesty(), *std::min_element(problem.values.begin(), problem.values.end()));
        EXPECT_LE(problem.getBesty(), method.getBesty());
    }
}

TEST(DeMethodDraws, FollowTheTournamentCrossoverOrder)
{
    // On a flat problem every value ties, so a tournament is won by its first
    // draw and no trial replaces its target: the draws of the generation can be
    // replayed without knowing anything but the order in which they are made.
    const int dimension = 2, members = 6;
    FlatProblem problem(dimension);
    DeMethod method(&problem);
    method.setNP(members);
    const unsigned seed = 77;

    int expected = members * dimension;  // the population
    seedDraws(seed);
    for (int i = 0; i < expected; ++i)
        drawInteger();
    for (int i = 0; i < members; ++i) {
        int r1, r2, r3;
        do {
            int first[3];
            for (int t = 0; t < 3; ++t) {
                first[t] = drawInteger() % members;
                for (int draw = 1; draw < 4; ++draw)
                    drawInteger();
            }
            r1 = first[0], r2 = first[1], r3 = first[2];
            expected += 12;
        } while (r1 == r2 || r1 == r3 || r2 == r3);
        for (int draw = 0; draw < 1 + dimension; ++draw)
            drawInteger();
        expected += 1 + dimension;
    }
    expected += dimension;  // the polish's start point

    std::vector<std::string> lines;
    EXPECT_EQ(drawsMadeBy([&] { lines = solve(method); }, seed), expected);
    EXPECT_EQ(lines.size(), 1u);  // all values equal: converged after one generation
}

TEST(DeMethodStopping, ConvergedPopulationStopsAfterTheFirstGeneration)
{
    FlatProblem problem(3, -1.5);
    DeMethod method(&problem);
    seedDraws(1);
    EXPECT_EQ(solve(method), std::vector<std::string>{progressLine(1, -1.5)});
    EXPECT_EQ(problem.getFunctionCalls(), 30 + 30 + 1 + 3);  // polish: sample, f0, one trial, move
}

TEST(DeMethodStopping, OneGenerationAllowedMeansOneGeneration)
{
    Test2nProblem problem(7);
    DeMethod method(&problem);
    method.setMaxiters(1);
    seedDraws(4);
    const std::vector<std::string> lines = solve(method);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 13), "DE. ITER=   1");
}

// The trial of member i in the first generation, and the sample it came from.
struct FirstGeneration {
    std::vector<Vector> targets, trials;
};

FirstGeneration firstGeneration(double F, double CR, unsigned seed)
{
    const int members = 40;
    Test2nProblem styblinskiTang(3);
    RecordingProblem problem(styblinskiTang);
    DeMethod method(&problem);
    method.setNP(members);
    method.setMaxiters(1);
    method.setF(F);
    method.setCR(CR);
    seedDraws(seed);
    solve(method);
    FirstGeneration g;
    g.targets.assign(problem.points.begin(), problem.points.begin() + members);
    g.trials.assign(problem.points.begin() + members, problem.points.begin() + 2 * members);
    return g;
}

int differingCoordinates(const Vector& a, const Vector& b)
{
    int count = 0;
    for (size_t j = 0; j < a.size(); ++j)
        count += a[j] != b[j];
    return count;
}

TEST(DeMethodTrial, InfeasibleTrialIsEvaluatedAsTheWholeTarget)
{
    // A weight of a million throws every crossed coordinate far out of the box.
    const FirstGeneration g = firstGeneration(1e6, 0.5, 3);
    for (size_t i = 0; i < g.trials.size(); ++i)
        EXPECT_EQ(g.trials[i], g.targets[i]) << "member " << i;
}

TEST(DeMethodTrial, ForcedCoordinateAlwaysCrossesOver)
{
    // With a crossover rate near zero only the forced coordinate changes.
    const FirstGeneration g = firstGeneration(0.8, 1e-12, 5);
    int crossed = 0;
    for (size_t i = 0; i < g.trials.size(); ++i) {
        const int changed = differingCoordinates(g.trials[i], g.targets[i]);
        // 0 only when the trial left the box and fell back to the target.
        EXPECT_LE(changed, 1) << "member " << i;
        crossed += changed;
    }
    EXPECT_GT(crossed, 30);
}

TEST(DeMethodFaults, PopulationTooSmallForThreeDonorsEnds)
{
    for (int members : {1, 2}) {
        SCOPED_TRACE(members);
        Test2nProblem problem(2);
        DeMethod method(&problem);
        method.setNP(members);
        std::vector<std::string> lines;
        // Only the samples and the polish's start point draw: no tournament can run.
        EXPECT_EQ(drawsMadeBy([&] { lines = solve(method); }), (members + 1) * 2);
        EXPECT_EQ(lines.size(), 1u);
        Vector x = method.getBestx();
        EXPECT_LT(problem.grms(x), 0.001);  // the polish still ran
    }
}

TEST(DeMethodFaults, NoMemberBelowTheSentinelEndsAfterOneGeneration)
{
    FlatProblem problem(2, 1e100);
    DeMethod method(&problem);
    std::vector<std::string> lines;
    EXPECT_EQ(drawsMadeBy([&] { lines = solve(method); }), (20 + 1) * 2);
    EXPECT_EQ(lines.size(), 1u);
}

// 1e100 (a "no value" result) on most of [-1, 1]^2, x[0] + x[1] on the rest.
class WallProblem final : public Problem {
public:
    WallProblem() : Problem(2) { setBox(*this, 2, 1.0); }
    double funmin(Vector& x) override { return x[0] > -0.5 ? 1e100 : x[0] + x[1]; }
    Vector gradient(Vector&) override { return Vector{0.0, 0.0}; }
};

TEST(DeMethodFaults, PopulationMostlyWithoutValuesStillEvolves)
{
    WallProblem wall;
    RecordingProblem problem(wall);
    DeMethod method(&problem);
    const int members = 40;
    method.setNP(members);
    method.setMaxiters(5);
    method.setLocalSearch("none");
    seedDraws(8);
    const std::vector<std::string> lines = solve(method);
    EXPECT_EQ(lines.size(), 5u);
    // Trials built from the members that have a value replace members and beat
    // the best sample (without a polish the method's best is the population's).
    const double bestSample = *std::min_element(problem.values.begin(), problem.values.begin() + members);
    EXPECT_LT(method.getBesty(), bestSample);
}

TEST(DeMethodFaults, RefusedSamplesLeaveFewerMembersThanNP)
{
    // On a box 1e-3 wide most samples lie within 1e-4 of an earlier one.
    Vector left{0.0}, right{1e-3};
    auto narrowProblem = [&] {
        Test2nProblem p(1);
        p.setLeftMargin(left);
        p.setRightMargin(right);
        return p;
    };
    const int samples = 40;
    const unsigned seed = 6;
    Collection population;
    Test2nProblem sampler = narrowProblem();
    seedDraws(seed);
    for (int i = 0; i < samples; ++i) {
        Vector x = sampler.getSample();
        double y = sampler.funmin(x);
        population.addPoint(x, y);
    }
    const int members = population.getSize();
    ASSERT_LT(members, samples);

    Test2nProblem narrow = narrowProblem();
    RecordingProblem problem(narrow);
    DeMethod method(&problem);
    method.setNP(samples);
    method.setMaxiters(3);
    seedDraws(seed);
    const int generations = static_cast<int>(solve(method).size());
    ASSERT_GE(generations, 1);

    // Each generation evaluates one trial per member actually held.
    const int evolution = samples + generations * members;
    Vector start;
    double startValue;
    evolutionBest(problem, evolution, start, startValue);
    EXPECT_EQ(problem.getFunctionCalls(),
              evolution + 1 + replayPolish(1, start, startValue, left, right).evaluations);
}

// The first evaluations return the scripted values in order, every later one
// returns `rest`: with a rest no value beats, no trial replaces its target.
// Box [-1, 1]^n, zero gradient.
class ScriptedProblem final : public Problem {
public:
    ScriptedProblem(int n, Vector values, double later) : Problem(n), script(std::move(values)), rest(later)
    {
        setBox(*this, n, 1.0);
    }
    double funmin(Vector&) override { return next < script.size() ? script[next++] : rest; }
    Vector gradient(Vector& x) override { return Vector(x.size(), 0.0); }

private:
    Vector script;
    size_t next = 0;
    double rest;
};

// `members` values, the first `finite` of them distinct and finite, the others 1e100.
Vector valuesWithFinite(int members, int finite)
{
    Vector values(members, 1e100);
    for (int i = 0; i < finite; ++i)
        values[i] = std::sin(i + 1.0);
    return values;
}

// One generation replayed from the draws, over a population that no trial
// replaces: what DeMethod should evaluate for each target.
struct GenerationReplay {
    const std::vector<Vector>& points;
    const Vector& values;
    double F, CR;
    int forcedAgainstItsDraw = 0;  // forced coordinates whose own draw said no
    int donorsWithoutTournament = 0;  // targets whose donors the attempt limit chose

    int tournament()
    {
        double best = 1e100;
        int winner = -1;
        for (int t = 0; t < 4; ++t) {
            const int idx = drawInteger() % static_cast<int>(values.size());
            if (values[idx] < best) {
                best = values[idx];
                winner = idx;
            }
        }
        return winner;
    }

    void donors(int r[3])
    {
        for (int attempt = 0; attempt < DeMethod::kDonorAttempts; ++attempt) {
            for (int t = 0; t < 3; ++t)
                r[t] = tournament();
            if (r[0] >= 0 && r[1] >= 0 && r[2] >= 0 && r[0] != r[1] && r[0] != r[2] && r[1] != r[2])
                return;
        }
        // Three distinct members that can win, one draw each, without replacement.
        ++donorsWithoutTournament;
        std::vector<int> canWin;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] < 1e100)
                canWin.push_back(static_cast<int>(i));
        }
        for (int t = 0; t < 3; ++t) {
            std::swap(canWin[t], canWin[t + drawInteger() % (static_cast<int>(canWin.size()) - t)]);
            r[t] = canWin[t];
        }
    }

    Vector trial(int i)
    {
        int r[3];
        donors(r);
        const Vector &x = points[i], &a = points[r[0]], &b = points[r[1]], &c = points[r[2]];
        const int dimension = static_cast<int>(x.size());
        const int k = drawInteger() % dimension;
        Vector t = x;
        bool inBox = true;
        for (int j = 0; j < dimension; ++j) {
            const bool drawSaysCross = CR > drawInteger() / 2147483647.0;
            if (drawSaysCross || j == k)
                t[j] = (b[j] - c[j]) * F + a[j];
            forcedAgainstItsDraw += j == k && !drawSaysCross;
            inBox = inBox && std::fabs(t[j]) <= 1.0;
        }
        return inBox ? t : x;
    }
};

TEST(DeMethodTrial, EveryTrialIsTheMutationOfItsDrawnDonors)
{
    struct Case {
        const char* name;
        int members, finite;
        double CR;
        bool forcedAgainstItsDraw;     // whether the row must show a forced coordinate crossing against its draw
        bool donorsWithoutTournament;  // whether the attempt limit chooses some donors
    } cases[] = {
        {"every member can win", 30, 30, 0.3, true, false},
        // Three distinct tournament winners among 100 would take ~2,600 attempts.
        {"three members of 100 can win", 100, 3, 0.9, false, true},
    };
    const int dimension = 3;
    const double F = 0.8;
    const unsigned seed = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProblem scripted(dimension, valuesWithFinite(c.members, c.finite), 1e100);
        RecordingProblem problem(scripted);
        DeMethod method(&problem);
        method.setNP(c.members);
        method.setF(F);
        method.setCR(c.CR);
        method.setMaxiters(1);
        method.setLocalSearch("none");
        seedDraws(seed);
        solve(method);
        const int nextDraw = drawInteger();
        ASSERT_EQ(problem.getFunctionCalls(), 2 * c.members);

        const std::vector<Vector> population(problem.points.begin(), problem.points.begin() + c.members);
        const Vector values(problem.values.begin(), problem.values.begin() + c.members);
        GenerationReplay replay{population, values, F, c.CR};
        seedDraws(seed);
        for (int i = 0; i < c.members * dimension; ++i)
            drawInteger();  // the samples
        for (int i = 0; i < c.members; ++i)
            ASSERT_EQ(problem.points[c.members + i], replay.trial(i)) << "target " << i;
        EXPECT_EQ(drawInteger(), nextDraw);  // no draw more, no draw less
        if (c.forcedAgainstItsDraw) {
            EXPECT_GT(replay.forcedAgainstItsDraw, 0);
        }
        EXPECT_EQ(replay.donorsWithoutTournament > 0, c.donorsWithoutTournament);
    }
}

TEST(DeMethodTrial, OnlyAStrictlyBetterTrialReplacesItsTarget)
{
    // Generation 1 scores each trial against its target as the row says; in
    // generation 2 a weight of a million throws every trial out of the box, so
    // what it evaluates is the population generation 1 left behind.
    struct Case {
        const char* name;
        double trialMinusTarget;
    } cases[] = {{"equal trial", 0.0}, {"better trial", -1.0}};
    const int dimension = 2, members = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector script = valuesWithFinite(members, members);
        for (int i = 0; i < members; ++i)
            script.push_back(script[i] + c.trialMinusTarget);
        ScriptedProblem scripted(dimension, script, 1e100);
        RecordingProblem problem(scripted);
        DeMethod method(&problem);
        method.setNP(members);
        method.setMaxiters(1);
        method.setLocalSearch("none");
        seedDraws(13);
        solve(method);
        method.setF(1e6);
        method.Step();
        ASSERT_EQ(problem.getFunctionCalls(), 3 * members);
        for (int i = 0; i < members; ++i) {
            const Vector& kept = c.trialMinusTarget < 0 ? problem.points[members + i] : problem.points[i];
            EXPECT_EQ(problem.points[2 * members + i], kept) << "member " << i;
        }
    }
}

TEST(DeMethodStopping, ValuesSpanningLessThanTheToleranceStop)
{
    struct Case {
        double spread;
        size_t generations;
    } cases[] = {
        {std::nextafter(1e-4, 0.0), 1},
        {1e-4, 3},
    };
    const int members = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread);
        // Values 0 and spread; every trial scores 1 and replaces nothing.
        Vector values(members, c.spread);
        values[0] = 0.0;
        ScriptedProblem problem(2, values, 1.0);
        DeMethod method(&problem);
        method.setNP(members);
        method.setMaxiters(3);
        method.setLocalSearch("none");
        seedDraws(2);
        EXPECT_EQ(solve(method).size(), c.generations);
    }
}

TEST(DeMethodRun, AGenerationMakesNoHeapAllocation)
{
    Test2nProblem problem(7);
    DeMethod method(&problem);
    method.setMaxiters(1);
    seedDraws(9);
    solve(method);  // the population and the trial buffer now exist
    const long probe = allocationsSoFar();
    ::operator delete(::operator new(1));
    if (allocationsSoFar() == probe)
        GTEST_SKIP() << "operator new is not ours here (valgrind?): allocations cannot be counted";
    const int before = problem.getFunctionCalls();
    const long allocationsBefore = allocationsSoFar();
    for (int generation = 0; generation < 20; ++generation)
        method.Step();
    EXPECT_EQ(allocationsSoFar() - allocationsBefore, 0);
    EXPECT_EQ(problem.getFunctionCalls() - before, 20 * 70);
}

TEST(DeMethodRun, ARunDependsOnlyOnItsSeed)
{
    auto run = [](unsigned seed, int& calls, double& best) {
        seedDraws(seed);
        Test2nProblem problem(7);
        DeMethod method(&problem);
        const std::vector<std::string> lines = solve(method);
        calls = problem.getFunctionCalls();
        best = problem.getBesty();
        return lines;
    };
    int calls, otherCalls;
    double best, otherBest;
    const std::vector<std::string> alone = run(3, calls, best);
    run(1, otherCalls, otherBest);
    run(2, otherCalls, otherBest);
    EXPECT_EQ(run(3, otherCalls, otherBest), alone);
    EXPECT_EQ(otherCalls, calls);
    EXPECT_EQ(otherBest, best);
}

// The method's result on objectives that misbehave: it is the lowest value the
// run evaluated inside the box, never NaN while a number was met, never outside.
TEST(DeMethodSoundness, TheResultIsTheLowestValueMetInsideTheBox)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Vector lower, upper;
        FunctionProblem::Objective f;
        const char* localSearch;
        int polishMoves;  // 0: no limit
    } cases[] = {
        // About half the samples are NaN, the first one among them for some seeds.
        {"NaN for x0 > 0", {-1.0, -1.0}, {1.0, 1.0},
         [nan](const Vector& x) { return x[0] > 0 ? nan : x[0] * x[0] + x[1] * x[1]; }, "armijo", 0},
        // The polish walks down the plane into a corner where the objective is NaN.
        {"NaN in a corner", {-1.0, -1.0}, {1.0, 1.0},
         [nan](const Vector& x) { return x[0] + x[1] < -1.9 ? nan : x[0] + x[1]; }, "armijo", 0},
        // The plane's gradient never vanishes: the descent heads out of the box.
        {"plane, 10 moves", {0.0, 0.0}, {1.0, 1.0}, [](const Vector& x) { return x[0] + x[1]; }, "armijo", 10},
        {"plane, no move limit", {0.0, 0.0}, {1.0, 1.0}, [](const Vector& x) { return x[0] + x[1]; }, "armijo", 0},
        // A golden search's last point is not the lowest it evaluated.
        {"golden", {-5.0, -5.0}, {5.0, 5.0}, [](const Vector& x) { return styblinskiTang(x, 2); }, "golden", 0},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            FunctionProblem problem(c.lower, c.upper, c.f);
            DeMethod method(&problem);
            method.setNP(20);
            method.setLocalSearch(c.localSearch);
            method.setPolishMoves(c.polishMoves);
            seedDraws(seed);
            solve(method);
            Vector x = method.getBestx();
            ASSERT_EQ(x.size(), 2u);
            EXPECT_FALSE(std::isnan(method.getBesty()));
            EXPECT_TRUE(problem.isPointIn(x));
            EXPECT_EQ(method.getBesty(), problem.getBesty());
            EXPECT_EQ(x, problem.getBestx());
            EXPECT_EQ(method.getBesty(), c.f(x));
        }
    }
}

TEST(DeMethodSoundness, SolvingTwiceRepeatsTheRunEvenAfterAnObjectiveThrew)
{
    int calls = 0;
    bool failOnce = true;
    FunctionProblem problem({-5.0, -5.0}, {5.0, 5.0}, [&](const Vector& x) {
        if (failOnce && ++calls == 100) {
            failOnce = false;
            throw std::runtime_error("the objective failed");
        }
        return styblinskiTang(x, 2);
    });
    DeMethod method(&problem);
    method.setNP(20);
    std::vector<double> bests;  // the best value after each generation of the last run
    method.setObserver([&bests](const GenerationReport& r) {
        bests.push_back(r.bestValue);
        return false;
    });
    // The problem keeps its record across runs, as a problem does; the method
    // must keep nothing.
    const auto run = [&](unsigned seed) {
        bests.clear();
        problem.restartBookkeeping();
        seedDraws(seed);
        method.Solve();
        return std::make_pair(bests, method.getBesty());
    };
    seedDraws(4);
    EXPECT_THROW(method.Solve(), std::runtime_error);
    const auto first = run(4);
    const auto second = run(4);
    EXPECT_EQ(first, second);
    EXPECT_LT(first.first.size(), 100u);
}

}  // namespace
