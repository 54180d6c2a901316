// The polish users can afford and a stop in the objective's own units:
// L-BFGS-B in minimise, the polish's own budget, NaN as the worst value, and
// the relative spread.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "deopt/minimise.h"

using namespace deopt;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct KnownMinimum {
    const char* name;
    Objective f;
    Gradient g;  // empty: central differences
    Vector lower, upper;
    Vector at;   // the minimum
};

std::vector<KnownMinimum> knownMinima()
{
    const auto quadratic = [](const Vector& x) {
        return (x[0] - 0.5) * (x[0] - 0.5) + 10 * (x[1] + 0.25) * (x[1] + 0.25) + 3 * (x[2] - 1) * (x[2] - 1);
    };
    const auto rosenbrock = [](const Vector& x) {
        double sum = 0.0;
        for (size_t i = 0; i + 1 < x.size(); ++i)
            sum += 100 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1 - x[i]) * (1 - x[i]);
        return sum;
    };
    return {
        {"quadratic, bounds inactive", quadratic, nullptr, Vector(3, -2.0), Vector(3, 2.0), {0.5, -0.25, 1.0}},
        // The unconstrained minimum lies outside: the box's corner holds it.
        {"quadratic, bounds active", quadratic, nullptr, {-2.0, 0.0, -2.0}, {0.25, 2.0, 2.0}, {0.25, 0.0, 1.0}},
        {"rosenbrock 4-D", rosenbrock, nullptr, Vector(4, -2.0), Vector(4, 2.0), Vector(4, 1.0)},
        {"quadratic with its gradient", quadratic,
         [](const Vector& x) {
             return Vector{2 * (x[0] - 0.5), 20 * (x[1] + 0.25), 6 * (x[2] - 1)};
         },
         Vector(3, -2.0), Vector(3, 2.0), {0.5, -0.25, 1.0}},
    };
}

TEST(Lbfgsb, PolishesToTheKnownMinimumNeverLeavingTheBox)
{
    for (const KnownMinimum& m : knownMinima()) {
        SCOPED_TRACE(m.name);
        Options options;
        options.polish = Polish::Lbfgsb;
        options.maxGenerations = 30;  // the polish has the last word
        // An objective undefined outside its box.
        const auto inBoxOnly = [&m](const Vector& x) {
            for (size_t i = 0; i < x.size(); ++i) {
                if (!(x[i] >= m.lower[i] && x[i] <= m.upper[i]))
                    throw std::domain_error("evaluated outside the box");
            }
            return m.f(x);
        };
        const Result result = minimise(inBoxOnly, m.g, m.lower, m.upper, options);
        EXPECT_EQ(result.polishEnd, PolishEnd::Converged) << wordsOf(result.polishEnd).sentence;
        for (size_t i = 0; i < m.at.size(); ++i)
            EXPECT_NEAR(result.x[i], m.at[i], 1e-3);
        EXPECT_EQ(result.gradientEvaluations > 0, static_cast<bool>(m.g));
    }
}

// The polish spends what it is given and no more, and says so.
TEST(PolishBudget, APolishNeverExceedsItsBudget)
{
    const KnownMinimum m = knownMinima()[2];
    for (Polish polish : {Polish::Armijo, Polish::Lbfgsb}) {
        for (long long budget : {1LL, 9LL, 60LL}) {
            SCOPED_TRACE(std::string(tokenOf(polish)) + " " + std::to_string(budget));
            Options options;
            options.polish = polish;
            options.maxGenerations = 20;
            Options unpolished = options;
            unpolished.polish = Polish::None;
            const long long evolution = minimise(m.f, m.lower, m.upper, unpolished).evaluations;
            options.polishMaxEvaluations = budget;
            const Result result = minimise(m.f, m.lower, m.upper, options);
            EXPECT_LE(result.evaluations - evolution, budget);
            EXPECT_EQ(result.polishEnd, PolishEnd::PolishBudget);
        }
    }
}

// NaN is the worst value: a number replaces a member that has NaN, and NaN
// replaces nothing.
TEST(NotANumber, IsTheWorstValue)
{
    const struct {
        double trial, member;
        bool replaces;
    } cases[] = {
        {1.0, kNaN, true},   {-1e300, kNaN, true},  {kNaN, 1.0, false}, {kNaN, kNaN, false},
        {1.0, 2.0, true},    {2.0, 1.0, false},     {1.0, 1.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeMethod::replaces(c.trial, c.member), c.replaces) << c.trial << " for " << c.member;
}

// An objective that fails (NaN) on half the box: the population leaves the
// failures behind and converges, rather than running every generation.
TEST(NotANumber, AHalfNaNObjectiveConverges)
{
    for (Method method : {Method::Tournament, Method::Lshade}) {
        SCOPED_TRACE(tokenOf(method));
        Options options;
        options.method = method;
        options.maxEvaluations = method == Method::Tournament ? 0 : 40000;
        options.polish = Polish::None;
        const auto halfNaN = [](const Vector& x) { return x[0] < 0 ? kNaN : (x[0] - 1) * (x[0] - 1) + x[1] * x[1]; };
        const Result result = minimise(halfNaN, Vector(2, -5.0), Vector(2, 5.0), options);
        EXPECT_EQ(result.stop, StopReason::Converged) << result.message;
        EXPECT_LT(result.generations, 1000);
        EXPECT_NEAR(result.x[0], 1.0, 1e-2);
    }
}

// A fit in units `scale`: its minimum's value is about 0.54 x scale.
Objective scaledFit(double scale)
{
    return [scale](const Vector& x) {
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            sum += (i + 1.0) * (x[i] - 0.3) * (x[i] - 0.3) + 0.5 * std::sin(3 * x[i]) * std::sin(3 * x[i]);
        return scale * sum;
    };
}

// With the relative spread (and an absolute one too small to matter), the
// run is the same whatever the units of the objective.
TEST(RelativeSpread, TheSameRunAtEveryScale)
{
    const auto fit = scaledFit;
    Options options;
    options.spread = 1e-300;
    options.spreadRelative = 1e-6;
    options.polish = Polish::None;
    const Result unit = minimise(fit(1.0), Vector(4, -2.0), Vector(4, 2.0), options);
    EXPECT_EQ(unit.stop, StopReason::Converged);
    for (double scale : {1e-4, 1e4}) {
        SCOPED_TRACE(scale);
        const Result scaled = minimise(fit(scale), Vector(4, -2.0), Vector(4, 2.0), options);
        EXPECT_EQ(scaled.generations, unit.generations);
        EXPECT_EQ(scaled.x, unit.x);
        EXPECT_EQ(scaled.stop, StopReason::Converged);
    }
}

// The gradient of scaledFit(scale).
Gradient scaledFitGradient(double scale)
{
    return [scale](const Vector& x) {
        Vector g(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            g[i] = scale * (2 * (i + 1.0) * (x[i] - 0.3) + 3 * std::sin(6 * x[i]) / 2);
        return g;
    };
}

// With both relative tolerances, the whole run, polish included, is the same
// in any units: the same generations, polish moves and end, and the same
// point and value. The values of a scale round otherwise, so the polish's
// iterates differ in their last digits; the stop holds the point only as
// close to the minimum as a gradient of 1e-6 |f| does, and there the scales
// agree. (L-BFGS-B's first step, -g at full length in a box, is not
// unit-free; on this fit the evolution's point is close enough that every
// scale takes as many moves.)
TEST(RelativeTolerances, TheSameRunPolishIncludedAtEveryScale)
{
    constexpr double kPointAgreement = 1e-6;   // the stop's own precision in x
    constexpr double kValueAgreement = 1e-12;  // relative; the value is flat there
    const Vector lower(4, -2.0), upper(4, 2.0);
    Options options;
    options.polish = Polish::Lbfgsb;
    options.spread = 1e-300;
    options.spreadRelative = 1e-6;
    options.polishToleranceRelative = 1e-6;
    options.lbfgsbPgtol = 0;
    // factr's reduction is relative to max(|f|, 1): below 1 it is absolute.
    options.lbfgsbFactr = 0;
    for (bool analytic : {false, true}) {
        SCOPED_TRACE(analytic ? "its gradient" : "differences");
        const auto gradient = [analytic](double scale) { return analytic ? scaledFitGradient(scale) : Gradient(); };
        const Result unit = minimise(scaledFit(1.0), gradient(1.0), lower, upper, options);
        ASSERT_EQ(unit.polishEnd, PolishEnd::Converged) << wordsOf(unit.polishEnd).sentence;
        ASSERT_GT(unit.polishMoves, 1);
        for (double scale : {1e-4, 1e4}) {
            SCOPED_TRACE(scale);
            const Result scaled = minimise(scaledFit(scale), gradient(scale), lower, upper, options);
            EXPECT_EQ(scaled.generations, unit.generations);
            EXPECT_EQ(scaled.polishMoves, unit.polishMoves);
            EXPECT_EQ(scaled.polishEnd, unit.polishEnd);
            for (size_t i = 0; i < unit.x.size(); ++i)
                EXPECT_NEAR(scaled.x[i], unit.x[i], kPointAgreement);
            EXPECT_NEAR(scaled.fun / scale, unit.fun, kValueAgreement * unit.fun);
        }
        // The absolute pgtol alone: at scale 1e-4 the evolution's best point
        // already has a gradient below it, and the polish stops there.
        Options absolute = options;
        absolute.polishToleranceRelative = 0;
        absolute.lbfgsbPgtol = 1e-5;
        const Result small = minimise(scaledFit(1e-4), gradient(1e-4), lower, upper, absolute);
        EXPECT_LT(small.polishMoves, unit.polishMoves);
    }
}

// The steepest descent's path is not the same in other units (its steps are
// h g, in x per unit of the objective), but its stop is: with the relative
// tolerance it stops at the same value at scales 1 and 1e4, where the absolute
// one holds the larger scale's descent to a gradient 1e4 times smaller
// relative to f. (At scale 1e-4 the Armijo test, which weighs f's fall against
// 0.001 h x RMS gradient, passes no step at all once the RMS gradient is below
// about 0.001 / n: no tolerance helps there; docs/polish.md.)
TEST(RelativeTolerances, TheDescentStopsInTheObjectivesUnits)
{
    constexpr double kValueAgreement = 1e-6;  // relative: the stop's own precision in f
    const Vector lower(4, -2.0), upper(4, 2.0);
    Options options = referenceOptions();  // the steepest descent
    options.spread = 1e-300;
    options.spreadRelative = 1e-3;  // the polish has some way to go
    options.polishTolerance = 1e-300;
    options.polishToleranceRelative = 1e-3;
    const Result unit = minimise(scaledFit(1.0), lower, upper, options);
    const Result large = minimise(scaledFit(1e4), lower, upper, options);
    for (const Result* r : {&unit, &large}) {
        EXPECT_EQ(r->polishEnd, PolishEnd::Converged) << wordsOf(r->polishEnd).sentence;
        EXPECT_GT(r->polishMoves, 1);
    }
    EXPECT_EQ(large.generations, unit.generations);
    EXPECT_NEAR(large.fun / 1e4, unit.fun, kValueAgreement * unit.fun);
    Options absolute = options;
    absolute.polishTolerance = 1e-3;
    absolute.polishToleranceRelative = 0;
    EXPECT_GT(minimise(scaledFit(1e4), lower, upper, absolute).polishMoves, large.polishMoves);
}

}  // namespace
