#include "deopt/minimise.h"

#include "deopt/solver.h"
#include "run.h"
#include "workers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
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
    // The generator takes seed 0 as seed 1: accepting it would give a second
    // run of seed 1 under another name.
    if (seed == 0)
        refuse("seed", "0", "accepted: 1 .. 4294967295");
    if (workers < 1)
        refuse("workers", std::to_string(workers), "accepted: at least 1");
    if (batch < 0)
        refuse("batch", std::to_string(batch), "accepted: 0 (as many as the workers) or more");
    if (restarts < -1)
        refuse("restarts", std::to_string(restarts), "accepted: -1 (until the target or the budget) or more");
    if (restarts == -1 && maxEvaluations == 0 && target == -std::numeric_limits<double>::infinity())
        refuse("restarts", "-1", "accepted only with a target or maxEvaluations, which end the restarts");
    if (updating != Updating::Immediate && updating != Updating::Deferred)
        refuse("updating", std::to_string(static_cast<int>(updating)), "accepted: Immediate or Deferred");
}

std::string describe(StopReason stop)
{
    return wordsOf(stop).sentence;
}

namespace {

// A run of minimise: one point at a time, as the method makes them, when it
// evaluates one at a time; otherwise in batches, on the workers when there
// are several. `value(x)` takes its point by reference, as Problem::funmin does.
template <typename Value>
Result run(const Vector& lower, const Vector& upper, bool boxed, const Options& options, const Gradient& gradient,
           long long evaluationLimit, Value value)
{
    const int batch = options.batch > 0 ? options.batch : options.workers;
    if (batch == 1 && options.workers == 1) {
        // The run has the thread's generator to itself and gives it back as it was.
        const DrawScope draws(options.seed);
        detail::Run serial(lower, upper, boxed, options, gradient, evaluationLimit);
        serial.useThreadDraws();
        return serial.runSerially(value);
    }
    std::unique_ptr<detail::Workers> workers;
    if (options.workers > 1)
        workers = std::make_unique<detail::Workers>(options.workers);
    const auto evaluate = [&](const std::vector<Vector>& points, std::vector<double>& values) {
        const auto one = [&](size_t k) {
            Vector x = points[k];
            values[k] = value(x);
        };
        if (workers) {
            workers->run(points.size(), one);
        } else {
            for (size_t k = 0; k < points.size(); ++k)
                one(k);
        }
    };
    return detail::solve(lower, upper, boxed, options, gradient, evaluationLimit, evaluate);
}

}  // namespace

Result minimise(Objective f, const Vector& lower, const Vector& upper, const Options& options)
{
    return minimise(std::move(f), nullptr, lower, upper, options);
}

Result minimise(Objective f, Gradient g, const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    detail::checkBox(lower, upper);
    if (!f)
        throw std::invalid_argument("the objective is empty");
    return run(lower, upper, true, options, g, INT_MAX, [&f](const Vector& x) { return f(x); });
}

Result minimise(BatchObjective f, const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    detail::checkBox(lower, upper);
    if (!f)
        throw std::invalid_argument("the batch objective is empty");
    return detail::solve(lower, upper, true, options, nullptr, INT_MAX, f);
}

Result minimise(Problem& p, const Options& options)
{
    options.validate();
    Gradient gradient;
    const auto* callable = dynamic_cast<const FunctionProblem*>(&p);
    if (callable == nullptr || callable->hasAnalyticGradient()) {
        gradient = [&p](const Vector& x) {
            Vector at = x;
            return p.gradient(at);
        };
    }
    return run(p.lowerBounds(), p.upperBounds(), p.hasBox(), options, gradient, p.getEvaluationLimit(),
               [&p](Vector& x) { return p.funmin(x); });
}

}  // namespace deopt
