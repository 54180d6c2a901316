#include <gtest/gtest.h>

#include <cmath>

#include "deopt/gradientdescent.h"
#include "test_support.h"
#include "deopt/testproblems.h"

namespace {

TEST(GradientDescent, ConstructionDrawsAStartPointAndEvaluatesItOnce)
{
    Test2nProblem problem(7);
    EXPECT_EQ(drawsMadeBy([&] { GradientDescent descent(&problem); }), 7);
    EXPECT_EQ(problem.getFunctionCalls(), 1);
}

TEST(GradientDescent, RateSetterTakesOnlyPositiveValues)
{
    Test2nProblem problem(2);
    GradientDescent descent(&problem);
    EXPECT_EQ(descent.getRate(), 0.001);
    descent.setRate(0);
    descent.setRate(-1);
    EXPECT_EQ(descent.getRate(), 0.001);
    descent.setRate(0.25);
    EXPECT_EQ(descent.getRate(), 0.25);
}

TEST(GradientDescent, SetPointTakesThePointWithoutEvaluating)
{
    Test2nProblem problem(2);
    GradientDescent descent(&problem);
    Vector x{1.0, 2.0};
    double y = -7.0;
    descent.setPoint(x, y);
    EXPECT_EQ(descent.getBestx(), x);
    EXPECT_EQ(descent.getBesty(), -7.0);
    EXPECT_EQ(problem.getFunctionCalls(), 1);
}

TEST(GradientDescent, OneMoveStepsAgainstTheGradientAndEvaluatesTheNewPoint)
{
    Test2nProblem problem(2);
    GradientDescent descent(&problem);
    Vector x{0.0, 1.0};  // gradient (2.5, -11.5)
    double y = problem.funmin(x);
    descent.setPoint(x, y);
    descent.setRate(0.1);
    descent.updatePoint();
    Vector moved = descent.getBestx();
    EXPECT_DOUBLE_EQ(moved[0], -0.25);
    EXPECT_DOUBLE_EQ(moved[1], 2.15);
    EXPECT_EQ(descent.getBesty(), problem.funmin(moved));
    EXPECT_EQ(problem.getFunctionCalls(), 2);
}

TEST(GradientDescent, FixedStepReachesTheToleranceFromRandomStarts)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        seedDraws(seed);
        Test2nProblem problem(4);
        GradientDescent descent(&problem);
        descent.Solve();
        Vector x = descent.getBestx();
        EXPECT_LT(problem.grms(x), 0.001);
        for (double xi : x) {
            const double nearest = xi < 0 ? kTest2nGlobalMinimum : kTest2nLocalMinimum;
            EXPECT_NEAR(xi, nearest, 1e-4);
        }
        EXPECT_EQ(descent.getBesty(), problem.funmin(x));
    }
}

TEST(GradientDescent, MakesOneMoveEvenFromAPointAlreadyWithinTolerance)
{
    Test2nProblem problem(1);
    GradientDescent descent(&problem);
    Vector minimum{kTest2nGlobalMinimum};
    double y = problem.funmin(minimum);
    ASSERT_LT(problem.grms(minimum), 0.001);
    descent.setPoint(minimum, y);
    descent.Solve();
    EXPECT_EQ(problem.getFunctionCalls(), 1 + 1);
}

TEST(GradientDescent, DivergingDescentEnds)
{
    // With a step of 1 the cubic gradient throws the point to infinity, then NaN.
    Test2nProblem problem(2);
    GradientDescent descent(&problem);
    Vector x{5.0, 5.0};
    double y = problem.funmin(x);
    descent.setPoint(x, y);
    descent.setRate(1.0);
    descent.Solve();
    Vector end = descent.getBestx();
    EXPECT_FALSE(std::isfinite(problem.grms(end)));
    EXPECT_LT(problem.getFunctionCalls(), 100);
}

// f(x) = |x|: a fixed step of 1 from 0.5 jumps between 0.5 and -0.5 for ever.
class AbsoluteValueProblem final : public Problem {
public:
    AbsoluteValueProblem() : Problem(1) {}
    double funmin(Vector& x) override { return std::fabs(x[0]); }
    Vector gradient(Vector& x) override { return Vector{x[0] < 0 ? -1.0 : 1.0}; }
};

TEST(GradientDescent, CyclingDescentStopsAtTheMoveLimit)
{
    AbsoluteValueProblem problem;
    GradientDescent descent(&problem);
    Vector x{0.5};
    double y = 0.5;
    descent.setPoint(x, y);
    descent.setRate(1.0);
    descent.Solve();
    EXPECT_EQ(problem.getFunctionCalls(), 1 + GradientDescent::kMaxMoves);
    EXPECT_EQ(std::fabs(descent.getBestx()[0]), 0.5);
}

}  // namespace
