#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "deopt/functionproblem.h"
#include "deopt/detail/gradientdescent.h"
#include "test_support.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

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

// Styblinski-Tang's formula on a problem that sets no box of its own.
class UnboxedStyblinskiTang final : public Problem {
public:
    explicit UnboxedStyblinskiTang(int n) : Problem(n) {}
    double funmin(Vector& x) override { return styblinskiTang(x, getDimension()); }
    Vector gradient(Vector& x) override { return styblinskiTangGradient(x, getDimension()); }
};

TEST(GradientDescent, DivergingDescentEnds)
{
    // With a step of 1 the cubic gradient throws the point to infinity, then NaN.
    UnboxedStyblinskiTang problem(2);
    Vector x{5.0, 5.0};
    double y = problem.funmin(x);
    GradientDescent descent(&problem);
    descent.setPoint(x, y);
    descent.setRate(1.0);
    descent.Solve();
    Vector end = descent.getBestx();
    EXPECT_FALSE(std::isfinite(problem.grms(end)));
    EXPECT_LT(problem.getFunctionCalls(), 100);
}

TEST(GradientDescent, AMoveOutOfTheBoxIsTakenBackAndEndsTheDescent)
{
    // From the corner (5, 5) of [-5, 5]^2 the first step of 1 lands at
    // 5 - 0.5 (4 * 125 - 160 + 5) = -167.5 in each coordinate: out of the box.
    Test2nProblem problem(2);
    GradientDescent descent(&problem);
    Vector x{5.0, 5.0};
    double y = problem.funmin(x);
    descent.setPoint(x, y);
    descent.setRate(1.0);
    const int before = problem.getFunctionCalls();
    descent.Solve();
    EXPECT_EQ(descent.getBestx(), x);
    EXPECT_EQ(descent.getBesty(), y);
    EXPECT_EQ(descent.getMoves(), 1);
    EXPECT_EQ(descent.getEnd(), PolishEnd::LeftBox);
    // The point outside is never evaluated: the objective may be undefined there.
    EXPECT_EQ(problem.getFunctionCalls() - before, 0);
    // The problem never records a point outside its box as its best.
    EXPECT_TRUE(problem.isPointIn(x));
    Vector best = problem.getBestx();
    EXPECT_TRUE(best.empty() || problem.isPointIn(best));
}

// A fixed-step descent on a problem of one variable from x = 3, with the
// problem's evaluations counted from the start point on.
struct OneVariableDescent {
    FunctionProblem problem;
    GradientDescent descent{&problem};

    OneVariableDescent(FunctionProblem::Objective f, FunctionProblem::Gradient g, double rate)
        : problem(Vector{-10.0}, Vector{10.0}, std::move(f), std::move(g))
    {
        Vector start{3.0};
        double y = problem.funmin(start);
        descent.setPoint(start, y);
        descent.setRate(rate);
    }
    // Moves made by Solve: one evaluation each, after the constructor's one.
    int solve()
    {
        descent.Solve();
        return problem.getFunctionCalls() - 1;
    }
};

TEST(GradientDescent, DescentThatStillConvergesIsNotCutShort)
{
    // 1,629,311 moves of 2e-7 times the gradient reach the tolerance.
    seedDraws(1);
    Test2nProblem problem(1);
    GradientDescent descent(&problem);
    descent.setRate(2e-7);
    descent.Solve();
    EXPECT_EQ(problem.getFunctionCalls(), 1 + 1629311);
    EXPECT_EQ(descent.getBestx(), Vector{2.7468369354285747});

    // g = (x - 1) 2^600: the RMS gradient overflows to +inf (g^2 > DBL_MAX)
    // while each move of 2^-601 g halves the distance to 1 exactly.
    const double scale = std::ldexp(1.0, 600);
    OneVariableDescent steep([](const Vector& x) { return x[0]; },
                             [scale](const Vector& x) { return Vector{(x[0] - 1) * scale}; },
                             std::ldexp(1.0, -601));
    EXPECT_EQ(steep.solve(), 54);
    EXPECT_EQ(steep.descent.getBestx(), Vector{1.0});
}

TEST(GradientDescent, StopsOnceThePointOrItsValueIsNoLongerFiniteOrTheGradientNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto square = [](const Vector& x) { return x[0] * x[0]; };
    auto slope = [](const Vector& x) { return Vector{2 * x[0]}; };  // converges in 39 moves of 0.1
    auto constant = [](double value) { return [value](const Vector&) { return value; }; };
    // A point that is not a finite number is no point of the box: the move to
    // it is taken back unevaluated.
    struct Case {
        const char* name;
        FunctionProblem::Objective f;
        FunctionProblem::Gradient g;
        double rate;
        int evaluations;
        PolishEnd end;
    } cases[] = {
        {"value +inf", constant(inf), slope, 0.1, 1, PolishEnd::Stalled},
        {"value -inf", constant(-inf), slope, 0.1, 1, PolishEnd::Stalled},
        {"value NaN", constant(nan), slope, 0.1, 1, PolishEnd::Stalled},
        {"gradient NaN", square, [nan](const Vector&) { return Vector{nan}; }, 0.1, 0, PolishEnd::LeftBox},
        {"point beyond the largest double", square, slope, 1e308, 0, PolishEnd::LeftBox},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneVariableDescent oneMove(c.f, c.g, c.rate);
        EXPECT_EQ(oneMove.solve(), c.evaluations);
        EXPECT_EQ(oneMove.descent.getMoves(), 1);
        EXPECT_EQ(oneMove.descent.getEnd(), c.end);
    }
}

TEST(GradientDescent, MovesWhileTheEvaluationCounterCanRecordAnotherMove)
{
    const int last = INT_MAX - GradientDescent::kLongestMove;  // the last count that leaves room
    EXPECT_TRUE(GradientDescent::counterHoldsAnotherMove(0));
    EXPECT_TRUE(GradientDescent::counterHoldsAnotherMove(last));
    EXPECT_FALSE(GradientDescent::counterHoldsAnotherMove(last + 1));
    EXPECT_FALSE(GradientDescent::counterHoldsAnotherMove(INT_MAX));
}

TEST(GradientDescent, AnExplicitMoveLimitEndsADescentThatNeverConverges)
{
    // |x| with step 1 from 3: 2, 1, 0, -1, 0, -1, ... its gradient never vanishes.
    auto absolute = [](const Vector& x) { return std::fabs(x[0]); };
    auto sign = [](const Vector& x) { return Vector{x[0] < 0 ? -1.0 : 1.0}; };
    for (int limit : {1, 7, 1000}) {
        SCOPED_TRACE(limit);
        OneVariableDescent cycling(absolute, sign, 1.0);
        cycling.descent.setMaxMoves(limit);
        EXPECT_EQ(cycling.descent.getMaxMoves(), limit);
        EXPECT_EQ(cycling.solve(), limit);
    }
    OneVariableDescent unlimited(absolute, sign, 1.0);
    unlimited.descent.setMaxMoves(0);  // refused: no limit but the counter
    unlimited.descent.setMaxMoves(-5);
    EXPECT_EQ(unlimited.descent.getMaxMoves(), 0);

    // A limit above what a converging descent needs changes nothing.
    OneVariableDescent unbounded([](const Vector& x) { return x[0] * x[0]; },
                            [](const Vector& x) { return Vector{2 * x[0]}; }, 0.25);
    OneVariableDescent limited([](const Vector& x) { return x[0] * x[0]; },
                               [](const Vector& x) { return Vector{2 * x[0]}; }, 0.25);
    limited.descent.setMaxMoves(1000);
    EXPECT_EQ(limited.solve(), unbounded.solve());
    EXPECT_EQ(limited.descent.getBestx(), unbounded.descent.getBestx());
}

}  // namespace
