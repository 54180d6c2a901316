#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deopt/demethod.h"
#include "deopt/detail/gradientwithls.h"
#include "deopt/detail/testproblems.h"
#include "test_support.h"

using namespace deopt;

namespace {

// Styblinski-Tang in three variables: runs of 24 to 29 generations.
constexpr int kDimension = 3;
constexpr int kMembers = 10 * kDimension;  // DeMethod's default NP

// A run whose every evaluation is recorded and whose every report is kept;
// the observer asks to stop after generation `stopAfter` (0: never).
struct ObservedRun {
    Test2nProblem styblinskiTang{kDimension};
    RecordingProblem problem{styblinskiTang};
    DeMethod method{&problem};
    std::vector<GenerationReport> reports;
    std::vector<std::string> printed;

    ObservedRun(unsigned seed, int stopAfter, const std::string& localSearch = "armijo")
    {
        method.setLocalSearch(localSearch);
        method.setObserver([this, stopAfter](const GenerationReport& report) {
            reports.push_back(report);
            return report.generation == stopAfter;
        });
        seedDraws(seed);
        printed = printedLines([this] { method.Solve(); });
    }

    // The lowest of the first `evaluations` values, at its first point: the best
    // of the evolution, where the polish starts.
    void bestAmong(int evaluations, Vector& x, double& y) const
    {
        const auto lowest = std::min_element(problem.values.begin(), problem.values.begin() + evaluations);
        x = problem.points[lowest - problem.values.begin()];
        y = *lowest;
    }
};

TEST(DeMethodObserver, SeesEveryGenerationWithThePrintedFiguresAndNothingIsPrinted)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Test2nProblem plain(kDimension);
        DeMethod unobserved(&plain);
        seedDraws(seed);
        const std::vector<std::string> lines = printedLines([&] { unobserved.Solve(); });

        ObservedRun run(seed, 0);
        EXPECT_TRUE(run.printed.empty());
        // Watching does not change the run.
        ASSERT_EQ(run.reports.size(), lines.size());
        EXPECT_EQ(run.method.getGenerations(), unobserved.getGenerations());
        EXPECT_EQ(run.problem.getFunctionCalls(), plain.getFunctionCalls());

        // The population replayed from the recorded values: the samples (no two of
        // these runs' samples are near enough for one to be refused), then in every
        // generation each member's trial, which replaces it when strictly lower.
        Vector population(run.problem.values.begin(), run.problem.values.begin() + kMembers);
        for (size_t g = 0; g < lines.size(); ++g) {
            const GenerationReport& report = run.reports[g];
            const int generation = static_cast<int>(g) + 1;
            for (int i = 0; i < kMembers; ++i)
                population[i] = std::min(population[i], run.problem.values[kMembers * generation + i]);
            EXPECT_EQ(report.generation, generation);
            EXPECT_EQ(progressLine(report.generation, report.bestValue), lines[g] + "\n");
            EXPECT_EQ(report.evaluations, kMembers + kMembers * generation);
            EXPECT_EQ(report.populationBest, *std::min_element(population.begin(), population.end()));
            EXPECT_EQ(report.populationWorst, *std::max_element(population.begin(), population.end()));
        }
    }
}

// How many evaluations the polish makes from (x, y), replayed on a fresh problem
// with the given line search, and where it ends.
struct PolishReplay {
    int evaluations;
    Vector x;
};

PolishReplay replayPolish(const std::string& lineSearch, Vector x, double y)
{
    Test2nProblem replay(kDimension);
    GradientWithLS descent(&replay);
    descent.setLineSearch(lineSearch);
    descent.setPoint(x, y);
    const int before = replay.getFunctionCalls();
    descent.Solve();
    return {replay.getFunctionCalls() - before, descent.getBestx()};
}

TEST(DeMethodObserver, StoppingEndsTheEvolutionButNotThePolish)
{
    const struct {
        int stopAfter;  // 0: the observer never stops the run
        const char* localSearch;
    } cases[] = {
        {3, "armijo"},
        {3, "golden"},
        {3, "none"},
        {0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.localSearch) + " stop after " + std::to_string(c.stopAfter));
        ObservedRun run(4, c.stopAfter, c.localSearch);
        const int generations = run.method.getGenerations();
        if (c.stopAfter > 0)
            EXPECT_EQ(generations, c.stopAfter);
        else
            EXPECT_GT(generations, 3);  // converged on its own, well after the stop above
        ASSERT_EQ(run.reports.size(), static_cast<size_t>(generations));
        EXPECT_EQ(run.reports.back().generation, generations);

        const int evolution = kMembers + kMembers * generations;
        EXPECT_EQ(run.reports.back().evaluations, evolution);
        Vector start;
        double startValue;
        run.bestAmong(evolution, start, startValue);
        if (std::string(c.localSearch) == "none") {
            EXPECT_EQ(run.problem.getFunctionCalls(), evolution);
            EXPECT_EQ(run.method.getBestx(), start);
            EXPECT_EQ(run.method.getBesty(), startValue);
        } else {
            // The polish's descent draws and evaluates a start point of its own first.
            const PolishReplay polish = replayPolish(c.localSearch, start, startValue);
            EXPECT_GT(polish.evaluations, 0);
            EXPECT_EQ(run.problem.getFunctionCalls(), evolution + 1 + polish.evaluations);
            EXPECT_LE(run.method.getBesty(), startValue);
        }
        // The method's result is the lowest value the run evaluated (inside the
        // box), which the problem keeps: a golden search's last point is not.
        EXPECT_EQ(run.method.getBestx(), run.problem.getBestx());
        EXPECT_EQ(run.method.getBesty(), run.problem.getBesty());
    }
}

}  // namespace
