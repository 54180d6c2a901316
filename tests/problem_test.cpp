/*
 * Checks what a problem does around its objective: counting calls and keeping the lowest value
 * with its point, drawing samples from the box, taking the root mean square of the gradient, and
 * testing points against the bounds. Each test builds its own problem, so counts and bests start
 * fresh. The generator behind the samples is shared, so tests that look at where samples fall seed
 * it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ProblemBookkeeping, FreshProblemHasNoBestAndNoCalls)
{
    Test2nProblem problem(7);
    // The starting best is a large finite number rather than infinity, so the first value has to
    // be below 1e100 to replace it.
    EXPECT_EQ(problem.getBesty(), 1e100);
    EXPECT_EQ(problem.getFunctionCalls(), 0);
    EXPECT_TRUE(problem.getBestx().empty());
}

TEST(ProblemBookkeeping, EveryCallCountsAndOnlyAStrictlyLowerValueBecomesTheBest)
{
    FirstCoordinateProblem problem;
    Vector first{3.0, 1.0};
    Vector equal{3.0, 2.0};
    Vector nan{kNaN, 0.0};
    Vector higher{4.0, 0.0};

    EXPECT_EQ(problem.statFunmin(first), 3.0);
    EXPECT_EQ(problem.statFunmin(equal), 3.0);
    EXPECT_TRUE(std::isnan(problem.statFunmin(nan)));
    EXPECT_EQ(problem.statFunmin(higher), 4.0);

    EXPECT_EQ(problem.getFunctionCalls(), 4);
    EXPECT_EQ(problem.getBesty(), 3.0);
    // The tie at 3.0 keeps the earlier point, and the NaN call counts but leaves the best alone,
    // since no comparison with NaN holds.
    EXPECT_EQ(problem.getBestx(), (Vector{3.0, 1.0}));

    Vector lower{-1.0, 5.0};
    problem.statFunmin(lower);
    lower[1] = 6.0;  // the stored best is a copy, untouched by later changes
    EXPECT_EQ(problem.getBesty(), -1.0);
    EXPECT_EQ(problem.getBestx(), (Vector{-1.0, 5.0}));
    EXPECT_EQ(problem.getFunctionCalls(), 5);
}

TEST(ProblemSample, MakesOneDrawPerCoordinateInsideTheBox)
{
    for (int dimension : {0, 1, 7}) {
        SCOPED_TRACE(dimension);
        Test2nProblem problem(dimension);
        Vector x;
        EXPECT_EQ(drawsMadeBy([&] { x = problem.getSample(); }), dimension);
        ASSERT_EQ(x.size(), static_cast<size_t>(dimension));
        EXPECT_TRUE(problem.isPointIn(x));
        EXPECT_EQ(problem.getFunctionCalls(), 0);
    }
}

TEST(ProblemSample, CoversTheBoxRatherThanAFixedPoint)
{
    Test2nProblem problem(1);
    seedDraws(3);
    // Each starts at the opposite edge, so the first sample replaces both. With 1000 uniform draws
    // over a width of 10, missing the last 0.1 at one end has a chance of 0.99^1000, about 4e-5.
    double low = 5.0, high = -5.0;
    for (int i = 0; i < 1000; ++i) {
        const double x = problem.getSample()[0];
        low = std::min(low, x);
        high = std::max(high, x);
    }
    EXPECT_LT(low, -4.9);
    EXPECT_GT(high, 4.9);
}

TEST(ProblemGrms, IsTheRootMeanSquareOfTheGradientAndIsNotCounted)
{
    Test2nProblem problem(2);
    Vector origin{0.0, 0.0};
    // Both partial derivatives are 2.5 at the origin: sqrt((6.25 + 6.25) / 2) = 2.5.
    EXPECT_DOUBLE_EQ(problem.grms(origin), 2.5);
    Vector x{1.0, 0.0};  // gradient (-11.5, 2.5)
    EXPECT_DOUBLE_EQ(problem.grms(x), std::sqrt((11.5 * 11.5 + 2.5 * 2.5) / 2));
    EXPECT_EQ(problem.getFunctionCalls(), 0);

    Test2nProblem empty(0);
    Vector none;
    // With no coordinates the mean is 0 / 0.
    EXPECT_TRUE(std::isnan(empty.grms(none)));
}

TEST(ProblemBox, BoundsAreInclusiveAndOnlyTheGivenCoordinatesAreTested)
{
    Test2nProblem problem(2);
    struct Case {
        Vector x;
        bool inside;
    } cases[] = {
        {{-5.0, 5.0}, true},
        {{0.0, 0.0}, true},
        {{-5.000000001, 0.0}, false},
        {{0.0, 5.000000001}, false},
        {{kNaN, kNaN}, true},  // neither comparison holds for NaN
        {{}, true},
        {{0.0}, true},
        {{7.0}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.x));
        EXPECT_EQ(problem.isPointIn(c.x), c.inside);
    }
}

TEST(ProblemBox, SettersReplaceTheBounds)
{
    Test2nProblem problem(2);
    Vector left{0.0, 0.0}, right{1.0, 1.0};
    problem.setLeftMargin(left);
    problem.setRightMargin(right);
    // Inside the original box of -5 to 5, so only the new left bound can refuse it.
    Vector x{-1.0, 0.5};
    EXPECT_FALSE(problem.isPointIn(x));
    seedDraws(5);
    Vector sample = problem.getSample();
    EXPECT_TRUE(problem.isPointIn(sample));
}

}  // namespace
