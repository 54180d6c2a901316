#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "deopt/demethod.h"
#include "deopt/functionproblem.h"
#include "jso.h"
#include "lshade.h"
#include "lsrtde.h"
#include "deopt/minimise.h"
#include "deopt/random.h"

using namespace deopt;

// The run machine behind minimise and Solver drives a method one evaluation at
// a time; the method's own loop evaluates through its problem. Both must
// evaluate the very same points, in the same order, bit for bit, for every
// polish, gradient, updating and box: each case records the points of both.

namespace {

constexpr int kVariables = 3;
constexpr double kLow = -3.0, kHigh = 4.0;

// f(x) = sum (x_i - 1)^2 + 3 (1 - cos(2 (x_i - 1))): a few basins, minimum 0 at (1, 1, 1).
double value(const Vector& x)
{
    double sum = 0.0;
    for (double xi : x) {
        const double d = xi - 1.0;
        sum += d * d + 3.0 * (1.0 - std::cos(2.0 * d));
    }
    return sum;
}

Vector slope(const Vector& x)
{
    Vector g(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - 1.0;
        g[i] = 2.0 * d + 6.0 * std::sin(2.0 * d);
    }
    return g;
}

using Points = std::vector<Vector>;

// A problem without a box, with its own gradient, that records every point
// its objective is called at.
class Unboxed final : public Problem {
public:
    explicit Unboxed(Points& record) : Problem(kVariables), points(record) {}
    double funmin(Vector& x) override
    {
        points.push_back(x);
        return value(x);
    }
    Vector gradient(Vector& x) override { return slope(x); }

private:
    Points& points;
};

// Hands `use` the case's problem, which records its objective's points into
// `record`: in the box, a problem of callables with the gradient or without
// it (central differences then, made by the method's own loop and asked for
// by the machine); without a box, a problem of its own class with its gradient.
void withProblem(bool boxed, bool analytic, Points& record, const std::function<void(Problem&)>& use)
{
    if (!boxed) {
        Unboxed problem(record);
        use(problem);
        return;
    }
    const auto objective = [&record](const Vector& x) {
        record.push_back(x);
        return value(x);
    };
    FunctionProblem problem(Vector(kVariables, kLow), Vector(kVariables, kHigh), objective,
                            analytic ? Gradient(slope) : Gradient());
    use(problem);
}

// A method's own loop over a problem: its points are the problem's record.
using OwnLoop = std::function<void(Problem& problem, const Options& options)>;

const std::map<Method, OwnLoop>& ownLoops()
{
    static const std::map<Method, OwnLoop> loops = {
        {Method::Tournament,
         [](Problem& problem, const Options& options) {
             DeMethod method(&problem, options);
             method.setObserver([](const GenerationReport&) { return false; });
             method.setPolishTolerance(options.polishTolerance);
             method.setPolishMoves(options.polishMoves);
             if (options.maxEvaluations > 0)
                 method.setMaxEvaluations(options.maxEvaluations);
             seedDraws(options.seed);
             method.Solve();
         }},
    };
    return loops;
}

struct Case {
    Polish polish;
    bool analytic;
    Updating updating;
    bool boxed;
};

std::string nameOf(const Case& c)
{
    return std::string(tokenOf(c.polish)) + (c.analytic ? "_analytic_" : "_differences_") + tokenOf(c.updating) +
           (c.boxed ? "_box" : "_nobox");
}

// GoogleTest shows a case by its name, not by the bytes of the struct
// (whose padding is never written).
void PrintTo(const Case& c, std::ostream* out)
{
    *out << nameOf(c);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Polish polish : {Polish::Armijo, Polish::Golden, Polish::Fibonacci}) {
        for (Updating updating : {Updating::Immediate, Updating::Deferred}) {
            cases.push_back({polish, true, updating, true});
            cases.push_back({polish, false, updating, true});
            // A problem without a box brings its own gradient.
            cases.push_back({polish, true, updating, false});
        }
    }
    return cases;
}

class MachineMatchesOwnLoop : public testing::TestWithParam<Case> {};

TEST_P(MachineMatchesOwnLoop, EvaluatesTheSamePoints)
{
    const Case c = GetParam();
    for (const auto& [method, ownLoop] : ownLoops()) {
        SCOPED_TRACE(tokenOf(method));
        for (unsigned seed : {1u, 7u}) {
            Options options = referenceOptions();  // the polish the own loops make
            options.method = method;
            options.np = 12;
            options.maxGenerations = 40;
            options.polish = c.polish;
            options.polishMoves = 30;
            options.updating = c.updating;
            options.seed = seed;

            Points own, driven;
            withProblem(c.boxed, c.analytic, own, [&](Problem& problem) { ownLoop(problem, options); });
            Result result;
            withProblem(c.boxed, c.analytic, driven, [&](Problem& problem) { result = minimise(problem, options); });

            ASSERT_GT(own.size(), static_cast<size_t>(options.np));
            ASSERT_EQ(driven.size(), own.size()) << "seed " << seed;
            for (size_t k = 0; k < own.size(); ++k)
                ASSERT_EQ(driven[k], own[k]) << "evaluation " << k << ", seed " << seed;
            EXPECT_EQ(result.evaluations, static_cast<long long>(own.size()));
            EXPECT_GT(result.polishMoves, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineMatchesOwnLoop, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& param) { return nameOf(param.param); });

// A budget that ends the run during the evolution and one that ends it
// during the polish: the same points up to the last.
TEST(MachineMatchesOwnLoopBudget, EndsAtTheSameEvaluation)
{
    for (long long budget : {100LL, 700LL}) {
        Options options = referenceOptions();
        options.np = 12;
        options.maxGenerations = 40;
        options.maxEvaluations = budget;
        Points own, driven;
        withProblem(true, false, own, [&](Problem& problem) { ownLoops().at(Method::Tournament)(problem, options); });
        Result result;
        withProblem(true, false, driven, [&](Problem& problem) { result = minimise(problem, options); });
        EXPECT_EQ(driven, own) << "budget " << budget;
        // The polish's differences are asked all or none: a run may end a few short.
        EXPECT_EQ(result.evaluations, static_cast<long long>(own.size()));
        EXPECT_LE(result.evaluations, budget);
        EXPECT_EQ(result.stop, StopReason::EvaluationBudget);
    }
}

// A method's own loop over the seam's steps, evaluating through its problem:
// the first population, then generations until the method stops.
template <typename Method>
void ownLoopOf(Problem& problem, const Options& options)
{
    Method method(&problem, options);
    for (int i = 0; i < method.getNP(); ++i) {
        Vector x = problem.getSample();
        method.acceptSample(x, problem.statFunmin(x));
    }
    std::vector<Vector> trials;
    do {
        const int members = method.beginGeneration();
        trials.resize(static_cast<size_t>(members));
        for (int i = 0; i < members; ++i)
            method.makeTrial(i, trials[static_cast<size_t>(i)]);
        for (int i = 0; i < members; ++i)
            method.judgeTrial(i, trials[static_cast<size_t>(i)], problem.statFunmin(trials[static_cast<size_t>(i)]));
        method.endGeneration(problem.getObjectiveCalls(), options.maxEvaluations);
    } while (!method.Terminated());
}

// The adaptive methods make a generation's trials at its start; the machine
// asks for them in the same order and ends where the budget does.
TEST(MachineMatchesOwnLoopAdaptive, EvaluatesTheSamePoints)
{
    const std::map<Method, OwnLoop> loops = {
        {Method::Lshade, ownLoopOf<detail::Lshade>},
        {Method::Jso, ownLoopOf<detail::Jso>},
        {Method::Lsrtde, ownLoopOf<detail::Lsrtde>},
    };
    for (const auto& [method, ownLoop] : loops) {
        SCOPED_TRACE(tokenOf(method));
        Options options;
        options.method = method;
        options.maxEvaluations = 1500;
        options.polish = Polish::None;
        options.seed = 11;
        Points own, driven;
        withProblem(true, false, own, [&](Problem& problem) {
            seedDraws(options.seed);
            try {
                problem.setEvaluationLimit(options.maxEvaluations);
                ownLoop(problem, options);
            } catch (const EvaluationLimitReached&) {
            }
        });
        withProblem(true, false, driven, [&](Problem& problem) { minimise(problem, options); });
        ASSERT_GT(own.size(), 100u);
        EXPECT_EQ(driven, own);
    }
}

}  // namespace
