// The targets, the hitting times taken from a run's history and the aRT over runs.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "deopt/minimise.h"
#include "experiment.h"
#include "targets.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

TEST(Targets, TheLadderHasWholePowersExactlyThenTheSuccessTarget)
{
    const double minimum = -3.5, tolerance = 1e-6;
    const std::vector<Target> targets = targetsOf(minimum, tolerance);
    ASSERT_EQ(targets.size(), static_cast<size_t>(kTargets));
    // k = (10 - i) / 5: i = 0, 5, 10, ... are the whole powers 10^2, 10^1, 10^0, ...
    const struct {
        int index;
        double gap;
    } wholePowers[] = {{0, 100.0}, {5, 10.0}, {10, 1.0}, {15, 0.1}, {30, 1e-4}, {50, 1e-8}};
    for (const auto& row : wholePowers) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(targets[row.index].gap, row.gap);
        EXPECT_EQ(targets[row.index].value, minimum + row.gap);
    }
    for (int i = 1; i < kLadderTargets; ++i)
        EXPECT_LT(targets[i].gap, targets[i - 1].gap) << i;
    EXPECT_EQ(targets.back().gap, tolerance * 4.5);  // T (1 + |f*|)
    EXPECT_EQ(targets.back().value, minimum + tolerance * 4.5);
}

// A counting objective: its n-th call returns 10^((10 - (n - 1)) / 5), the
// gap of the n-th target of the ladder, whatever the point; each call is then
// an improvement that reaches exactly one more target of a problem whose
// minimum is 0.
TEST(Targets, HittingTimesOfACountingObjectiveAreItsCallNumbers)
{
    constexpr int kBudget = 30;  // within the initial population: no polish, no gradient
    long long calls = 0;
    Options options;
    options.np = 40;
    options.maxEvaluations = kBudget;
    const Result result = minimise(
        [&calls](const Vector&) { return std::pow(10.0, (10.0 - static_cast<double>(calls++)) / 5.0); },
        Vector(2, -1.0), Vector(2, 1.0), options);

    ASSERT_EQ(result.history.size(), static_cast<size_t>(kBudget));
    for (int n = 1; n <= kBudget; ++n) {
        EXPECT_EQ(result.history[n - 1].evaluation, n);
        EXPECT_EQ(result.history[n - 1].value, std::pow(10.0, (10.0 - (n - 1)) / 5.0));
    }
    const std::vector<long long> times = hittingTimes(result.history, targetsOf(0.0, 1e-6));
    ASSERT_EQ(times.size(), static_cast<size_t>(kTargets));
    for (int i = 0; i < kTargets; ++i)
        EXPECT_EQ(times[i], i < kBudget ? i + 1 : kNotReached) << "target " << i;
}

TEST(Targets, AValueBetweenTargetsHitsThoseAboveItAndAnEmptyHistoryNone)
{
    const std::vector<Target> targets = {{10, 10}, {1, 1}, {0.5, 0.5}};
    const std::vector<Improvement> history = {{1, 50}, {7, 3}, {12, 1}, {40, 0.75}};
    EXPECT_EQ(hittingTimes(history, targets), (std::vector<long long>{7, 12, kNotReached}));
    EXPECT_EQ(hittingTimes({}, targets), (std::vector<long long>{kNotReached, kNotReached, kNotReached}));
}

RunRecord run(long long evaluations, std::vector<long long> times)
{
    RunRecord r;
    r.evaluations = evaluations;
    r.hittingTimes = std::move(times);
    return r;
}

TEST(Targets, ArtCountsTheWholeOfEveryRunThatMissedATarget)
{
    const std::vector<Target> targets = {{10, 10}, {1, 1}, {0.1, 0.1}};
    const std::vector<RunRecord> runs = {run(100, {10, 50, kNotReached}), run(200, {20, kNotReached, kNotReached}),
                                         run(300, {kNotReached, kNotReached, kNotReached})};
    const std::vector<TargetFigures> figures = targetFigures(runs, targets);
    ASSERT_EQ(figures.size(), 3u);
    // (10 + 20 + 300) / 2 runs that reached it; (50 + 200 + 300) / 1; none reached the last.
    const struct {
        int reached;
        std::optional<double> art;
    } expected[] = {{2, 165.0}, {1, 550.0}, {0, std::nullopt}};
    for (size_t t = 0; t < figures.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(figures[t].target.value, targets[t].value);
        EXPECT_EQ(figures[t].runsReached, expected[t].reached);
        EXPECT_EQ(figures[t].art, expected[t].art);
    }
}

}  // namespace
