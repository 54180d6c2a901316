#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "deopt/functionproblem.h"
#include "deopt/detail/testproblems.h"
#include "test_support.h"

using namespace deopt;

namespace {

const double kEpsilon = std::numeric_limits<double>::epsilon();

// f(x) = x0 + 2 x1 on [-1, 1] x [0, 3], counting how often it is called.
struct CountedPlane {
    int calls = 0;
    FunctionProblem problem{Vector{-1.0, 0.0}, Vector{1.0, 3.0}, [this](const Vector& x) {
                                ++calls;
                                return x[0] + 2 * x[1];
                            }};
};

TEST(FunctionProblemBookkeeping, CountsEvaluationsAndKeepsTheBestLikeAnyProblem)
{
    CountedPlane plane;
    FunctionProblem& problem = plane.problem;
    EXPECT_EQ(problem.getDimension(), 2);
    EXPECT_EQ(problem.getLeftMargin(), (Vector{-1.0, 0.0}));
    EXPECT_EQ(problem.getRightMargin(), (Vector{1.0, 3.0}));
    EXPECT_FALSE(problem.hasAnalyticGradient());

    const struct {
        Vector x;
        double value, bestValue;
        Vector bestx;
    } steps[] = {
        {{0.5, 1.0}, 2.5, 2.5, {0.5, 1.0}},
        {{1.0, 2.0}, 5.0, 2.5, {0.5, 1.0}},    // higher: the best stays
        {{-1.5, 2.0}, 2.5, 2.5, {0.5, 1.0}},   // equal: the earlier point stays
        {{-1.0, 0.5}, 0.0, 0.0, {-1.0, 0.5}},  // lower: a new best
    };
    int calls = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(++calls);
        Vector x = step.x;
        EXPECT_EQ(problem.statFunmin(x), step.value);
        EXPECT_EQ(problem.getFunctionCalls(), calls);
        EXPECT_EQ(plane.calls, calls);
        EXPECT_EQ(problem.getBesty(), step.bestValue);
        EXPECT_EQ(problem.getBestx(), step.bestx);
    }
}

TEST(FunctionProblemFaults, ABoxThatIsNotOneOrAnEmptyObjectiveThrowsSayingWhat)
{
    const FunctionProblem::Objective sum = [](const Vector& x) { return x[0] + x[1]; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        Vector lower, upper;
        FunctionProblem::Objective objective;
        const char* message;  // a part of what the exception says
    } cases[] = {
        {"upper bound shorter", {0.0, 0.0}, {1.0}, sum, "differ in length: 2 and 1"},
        {"upper bound longer", {0.0}, {1.0, 1.0}, sum, "differ in length"},
        {"no lower bound", {}, {1.0}, sum, "differ in length"},
        {"reversed", {0.0, 2.0}, {1.0, 1.0}, sum, "bound 1: the lower bound 2 lies above the upper bound 1"},
        {"NaN", {0.0, nan}, {1.0, 1.0}, sum, "bound 1: [nan, 1] is not finite"},
        {"infinite", {-inf, 0.0}, {1.0, 1.0}, sum, "bound 0: [-inf, 1] is not finite"},
        {"empty objective", {0.0, 0.0}, {1.0, 1.0}, nullptr, "the objective is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FunctionProblem problem(c.lower, c.upper, c.objective);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(FunctionProblemFaults, AGradientOfTheWrongLengthThrowsInsteadOfBeingReadPastItsEnd)
{
    for (const size_t entries : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(entries);
        FunctionProblem problem({0.0, 0.0}, {1.0, 1.0}, [](const Vector& x) { return x[0] + x[1]; },
                                [entries](const Vector&) { return Vector(entries, 1.0); });
        Vector x{0.5, 0.5};
        EXPECT_THROW(problem.gradient(x), std::invalid_argument);
        EXPECT_THROW(problem.grms(x), std::invalid_argument);
    }
}

TEST(FunctionProblemGradient, IsNotAnEvaluationOfTheSearchButItsObjectiveCallsCount)
{
    // Central differences call the objective twice per coordinate; an analytic
    // gradient, used as given, replaces them. Neither counts as an evaluation of
    // the search, but every call of the objective counts as one.
    const FunctionProblem::Gradient exact = [](const Vector& x) { return Vector{2 * x[0], 1.0, 1.0}; };
    const struct {
        const char* name;
        FunctionProblem::Gradient gradient;
        int objectiveCalls;
    } cases[] = {
        {"central differences", nullptr, 2 * 3},
        {"analytic", exact, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        FunctionProblem problem(Vector(3, -1.0), Vector(3, 1.0), [&calls](const Vector& x) {
            ++calls;
            return x[0] * x[0] + x[1] + x[2];
        }, c.gradient);
        EXPECT_EQ(problem.hasAnalyticGradient(), static_cast<bool>(c.gradient));
        Vector x{0.5, 0.25, -0.75};
        const Vector g = problem.gradient(x);
        EXPECT_EQ(calls, c.objectiveCalls);
        if (c.gradient) {
            EXPECT_EQ(g, c.gradient(x));
        }
        problem.grms(x);
        EXPECT_EQ(calls, 2 * c.objectiveCalls);
        EXPECT_EQ(problem.getFunctionCalls(), 0);
        EXPECT_EQ(problem.getObjectiveCalls(), calls);
        EXPECT_EQ(problem.getGradientCalls(), c.gradient ? 2 : 0);
    }
}

// The central difference with h = cbrt(eps) max(1, |x|) is off by its truncation,
// at most h^2/6 max|f'''|, plus the rounding of the two values divided by 2h:
// with each value off by at most r, at most 2r / 2h = r / h.
double centralDifferenceTolerance(double x, double thirdDerivativeBound, double valueRounding)
{
    const double h = std::cbrt(kEpsilon) * std::max(1.0, std::fabs(x));
    return h * h / 6 * thirdDerivativeBound + valueRounding / h;
}

TEST(FunctionProblemGradient, CentralDifferencesAgreeWithTheAnalyticGradient)
{
    const int points = 50;
    Test2nProblem styblinskiTang(7);
    RastriginProblem rastrigin;
    // Each row bounds |f'''| and the rounding error of one value over the box.
    // Styblinski-Tang: f''' = 12 x_i, at most 60 on [-5, 5]. A value sums 7 terms
    //   0.5 (x^4 - 16 x^2 + 5 x) whose parts stay below 0.5 (625 + 400 + 25) = 525,
    //   with about 12 roundings in a row on the way: off by at most 12 eps 7 525.
    // Rastrigin: f''' = -18^3 sin(18 a), at most 5832, a bound its points nearly
    //   reach. A value of four parts at most 1 each, with about 8 roundings: 8 eps 4.
    // The analytic gradients round too, far below these bounds.
    struct Case {
        const char* name;
        Problem& exact;
        double thirdDerivativeBound;
        double valueRounding;
    } cases[] = {
        {"Styblinski-Tang", styblinskiTang, 60.0, 12 * kEpsilon * 7 * 525},
        {"Rastrigin", rastrigin, 5832.0, 8 * kEpsilon * 4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector left = c.exact.getLeftMargin(), right = c.exact.getRightMargin();
        FunctionProblem numeric(left, right, [&c](const Vector& x) {
            Vector copy = x;
            return c.exact.funmin(copy);
        });
        seedDraws(17);
        for (int p = 0; p < points; ++p) {
            Vector x = c.exact.getSample();
            const Vector expected = c.exact.gradient(x);
            const Vector actual = numeric.gradient(x);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < x.size(); ++i) {
                EXPECT_NEAR(actual[i], expected[i],
                            centralDifferenceTolerance(x[i], c.thirdDerivativeBound, c.valueRounding))
                    << "coordinate " << i << " of point " << p;
            }
        }
    }
}

}  // namespace
