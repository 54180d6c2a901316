#include "deopt/minimise.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

namespace deopt {

namespace {

constexpr int kSmallestPopulation = 3;  // three distinct donors per trial

std::string text(double value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

[[noreturn]] void refuse(const char* field, const std::string& value, const char* accepted)
{
    throw std::invalid_argument(std::string("Options::") + field + " = " + value + ": " + accepted);
}

void configure(DeMethod& method, const Options& options)
{
    if (options.np > 0)
        method.setNP(options.np);
    method.setF(options.f);
    method.setCR(options.cr);
    method.setMaxiters(options.maxGenerations);
    method.setMaxEvaluations(options.maxEvaluations);
    method.setTarget(options.target);
    method.setSpread(options.spread);
    method.setPolish(options.polish);
    method.setPolishTolerance(options.polishTolerance);
    method.setPolishMoves(options.polishMoves);
    // A run without an observer is silent: the method would print its progress lines.
    const GenerationObserver& observer = options.observer;
    method.setObserver(observer ? observer : [](const GenerationReport&) { return false; });
}

}  // namespace

void Options::validate() const
{
    if (np != 0 && np < kSmallestPopulation)
        refuse("np", std::to_string(np), "accepted: 0 (10 per variable) or at least 3");
    if (!(f > 0) || !std::isfinite(f))
        refuse("f", text(f), "accepted: a finite number > 0");
    if (!(cr > 0 && cr < 1))
        refuse("cr", text(cr), "accepted: 0 < cr < 1");
    if (maxGenerations < 1)
        refuse("maxGenerations", std::to_string(maxGenerations), "accepted: at least 1");
    if (maxEvaluations < 0)
        refuse("maxEvaluations", std::to_string(maxEvaluations), "accepted: 0 (no budget) or more");
    if (std::isnan(target) || target == std::numeric_limits<double>::infinity())
        refuse("target", text(target), "accepted: a number below infinity, or minus infinity for none");
    if (!(spread > 0) || !std::isfinite(spread))
        refuse("spread", text(spread), "accepted: a finite number > 0");
    if (polish != Polish::Armijo && polish != Polish::Golden && polish != Polish::Fibonacci && polish != Polish::None)
        refuse("polish", std::to_string(static_cast<int>(polish)), "accepted: Armijo, Golden, Fibonacci or None");
    if (!(polishTolerance > 0) || !std::isfinite(polishTolerance))
        refuse("polishTolerance", text(polishTolerance), "accepted: a finite number > 0");
    if (polishMoves < 0)
        refuse("polishMoves", std::to_string(polishMoves), "accepted: 0 (no limit) or more");
}

std::string describe(StopReason stop)
{
    switch (stop) {
    case StopReason::Converged:
        return "the population's values span less than the spread";
    case StopReason::GenerationLimit:
        return "the generation limit was reached";
    case StopReason::EvaluationBudget:
        return "the evaluation budget is spent";
    case StopReason::TargetReached:
        return "the best value reached the target";
    case StopReason::ObserverStop:
        return "the observer asked to stop";
    case StopReason::CannotEvolve:
        return "fewer than three members hold a value, or there is no variable: the population cannot change";
    case StopReason::CounterFull:
        return "the evaluation counter is full";
    }
    return "";
}

Result minimise(Objective f, const Vector& lower, const Vector& upper, const Options& options)
{
    return minimise(std::move(f), nullptr, lower, upper, options);
}

Result minimise(Objective f, Gradient g, const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    FunctionProblem problem(lower, upper, std::move(f), std::move(g));
    return minimise(problem, options);
}

Result minimise(Problem& p, const Options& options)
{
    options.validate();
    // The run has the thread's generator to itself and gives it back as it was.
    const DrawScope draws(options.seed);
    p.restartBookkeeping();
    p.setRecordingImprovements(true);
    const auto* callable = dynamic_cast<const FunctionProblem*>(&p);
    const long long gradientCallsBefore = callable ? callable->getGradientCalls() : 0;

    DeMethod method(&p);
    configure(method, options);
    method.Solve();

    Result result;
    // As a report counts it: the lowest value the run evaluated, line-search
    // trial points of the polish included, which the problem has kept.
    result.x = p.getBestx();
    result.fun = p.getBesty();
    result.evaluations = p.getObjectiveCalls();
    result.gradientEvaluations = callable ? callable->getGradientCalls() - gradientCallsBefore : 0;
    result.generations = method.getGenerations();
    result.polishMoves = method.getPolishMovesMade();
    result.stop = method.getStopReason();
    result.message = describe(result.stop);
    result.history = p.getImprovements();
    p.setRecordingImprovements(false);
    return result;
}

}  // namespace deopt
