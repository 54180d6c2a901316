#include "deopt/minimise.h"

#include "deopt/detail/alternatives.h"
#include "deopt/detail/numbertext.h"
#include "deopt/optiontable.h"
#include "deopt/solver.h"
#include "machine.h"
#include "workers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace deopt {

namespace {

constexpr int kSmallestPopulation = 3;  // three distinct donors per trial
constexpr double kNoTarget = -std::numeric_limits<double>::infinity();

// A field's value as the messages show it: doubles in full, enums by number
// (a value out of range has no name).
std::string text(double value) { return detail::exactText(value); }
std::string text(int value) { return std::to_string(value); }
std::string text(long long value) { return std::to_string(value); }
std::string text(Polish value) { return std::to_string(static_cast<int>(value)); }
std::string text(Updating value) { return std::to_string(static_cast<int>(value)); }
std::string text(Method value) { return std::to_string(static_cast<int>(value)); }
std::string text(const Vector& point) { return detail::coordinatesText(point, ',', detail::exactText); }

template <auto member>
std::string valueOf(const Options& o)
{
    return text(o.*member);
}

bool positiveFinite(double value) { return value > 0 && std::isfinite(value); }

using O = Options;

// What the enum settings accept, in their word tables' names.
const std::string kMethodNames = tokens<Method>();
const std::string kPolishNames = tokens<Polish>();
const std::string kUpdatingNames = tokens<Updating>();

constexpr char kStartAccepted[] = "finite coordinates, one per variable, within the box";

constexpr int kSmallestShrunkPopulation = 4;  // a target, pbest and two distinct donors

// The methods other than Tournament shrink their population over the budget.
bool shrinks(const O& o) { return o.method != Method::Tournament; }

const std::vector<OptionRule> kRules = {
    {"method", [](const O& o) { return isKnown(o.method); }, kMethodNames.c_str(),
     valueOf<&O::method>},
    {"np", [](const O& o) { return o.np == 0 || o.np >= kSmallestPopulation; },
     "0 (10 per variable) or at least 3", valueOf<&O::np>},
    {"f", [](const O& o) { return positiveFinite(o.f); }, "a finite number > 0", valueOf<&O::f>},
    {"cr", [](const O& o) { return o.cr > 0 && o.cr < 1; }, "0 < cr < 1", valueOf<&O::cr>},
    {"maxGenerations", [](const O& o) { return o.maxGenerations >= 1; }, "at least 1", valueOf<&O::maxGenerations>},
    {"maxEvaluations", [](const O& o) { return o.maxEvaluations >= 0; }, "0 (no budget) or more",
     valueOf<&O::maxEvaluations>},
    {"maxCalls", [](const O& o) { return o.maxCalls >= 0; }, "0 (no limit) or more", valueOf<&O::maxCalls>},
    {"target", [](const O& o) { return !std::isnan(o.target) && o.target != std::numeric_limits<double>::infinity(); },
     "a number below infinity, or minus infinity for none", valueOf<&O::target>},
    {"spread", [](const O& o) { return positiveFinite(o.spread); }, "a finite number > 0", valueOf<&O::spread>},
    {"spreadRelative", [](const O& o) { return o.spreadRelative >= 0 && std::isfinite(o.spreadRelative); },
     "a finite number >= 0", valueOf<&O::spreadRelative>},
    {"polish", [](const O& o) { return isKnown(o.polish); }, kPolishNames.c_str(), valueOf<&O::polish>},
    {"polishTolerance", [](const O& o) { return positiveFinite(o.polishTolerance); }, "a finite number > 0",
     valueOf<&O::polishTolerance>},
    {"polishToleranceRelative",
     [](const O& o) { return o.polishToleranceRelative >= 0 && std::isfinite(o.polishToleranceRelative); },
     "a finite number >= 0", valueOf<&O::polishToleranceRelative>},
    // A move limit there always is: without one a steepest descent at a
    // cone's tip, where the gradient never vanishes, would not end.
    {"polishMoves", [](const O& o) { return o.polishMoves >= 1; }, "at least 1", valueOf<&O::polishMoves>},
    {"polishMaxEvaluations", [](const O& o) { return o.polishMaxEvaluations >= 0; }, "0 (no budget of its own) or more",
     valueOf<&O::polishMaxEvaluations>},
    {"lbfgsbMemory", [](const O& o) { return o.lbfgsbMemory >= 1; }, "at least 1", valueOf<&O::lbfgsbMemory>},
    {"lbfgsbFactr", [](const O& o) { return o.lbfgsbFactr >= 0 && std::isfinite(o.lbfgsbFactr); },
     "a finite number >= 0", valueOf<&O::lbfgsbFactr>},
    {"lbfgsbPgtol", [](const O& o) { return o.lbfgsbPgtol >= 0 && std::isfinite(o.lbfgsbPgtol); },
     "a finite number >= 0", valueOf<&O::lbfgsbPgtol>},
    {"workers", [](const O& o) { return o.workers >= 1; }, "at least 1", valueOf<&O::workers>},
    {"batch", [](const O& o) { return o.batch >= 0; }, "0 (as many as the workers) or more", valueOf<&O::batch>},
    {"restarts", [](const O& o) { return o.restarts >= -1; }, "-1 (until the target or the budget) or more",
     valueOf<&O::restarts>},
    // Without a target or a budget, restarts until then would never end.
    {"restarts", [](const O& o) { return o.restarts != -1 || o.maxEvaluations != 0 || o.target != kNoTarget; },
     "-1 only with a target or an evaluation budget, which end the restarts", valueOf<&O::restarts>},
    {"updating", [](const O& o) { return isKnown(o.updating); }, kUpdatingNames.c_str(),
     valueOf<&O::updating>},
    // A population shrinks linearly from its first size to 4 over the budget.
    {"maxEvaluations", [](const O& o) { return !shrinks(o) || o.maxEvaluations > 0; },
     "at least 1 with a method that shrinks its population over the budget (lshade, jso, lsrtde)",
     valueOf<&O::maxEvaluations>},
    {"np", [](const O& o) { return !shrinks(o) || o.np == 0 || o.np >= kSmallestShrunkPopulation; },
     "0 (the method's own) or at least 4 with lshade, jso or lsrtde", valueOf<&O::np>},
    {"historySize", [](const O& o) { return o.historySize >= 0; }, "0 (the method's own) or more",
     valueOf<&O::historySize>},
    // jSO's last slot holds fixed values: the memory needs one more to learn.
    {"historySize", [](const O& o) { return o.method != Method::Jso || o.historySize != 1; },
     "0 (the method's own) or at least 2 with jso, whose last slot is fixed", valueOf<&O::historySize>},
    {"pBest", [](const O& o) { return o.pBest == 0 || (o.pBest > 0 && o.pBest <= 1); },
     "0 (the method's own) or 0 < pBest <= 1", valueOf<&O::pBest>},
    {"archiveRate", [](const O& o) { return o.archiveRate == 0 || positiveFinite(o.archiveRate); },
     "0 (the method's own) or a finite number > 0", valueOf<&O::archiveRate>},
    // Its length and its box are the run's: validateStart checks them.
    {"x0", [](const O& o) { return std::all_of(o.x0.begin(), o.x0.end(), [](double c) { return std::isfinite(c); }); },
     kStartAccepted, valueOf<&O::x0>},
};

}  // namespace

const std::vector<OptionRule>& optionRules()
{
    return kRules;
}

Options referenceOptions()
{
    Options reference;
    reference.polish = Polish::Armijo;
    reference.polishMaxEvaluations = 0;
    reference.lbfgsbFactr = 1e7;
    return reference;
}

void Options::validate() const
{
    for (const OptionRule& rule : kRules) {
        if (!rule.accepts(*this))
            throw std::invalid_argument(std::string("Options::") + rule.field + " = " + rule.value(*this) +
                                        ": accepted: " + rule.accepted);
    }
    // A setting given to a method that would ignore it is a mistake the run
    // would otherwise hide.
    for (const OptionRow& row : optionTable()) {
        if (!row.readBy(method) && !row.atDefault(*this))
            throw std::invalid_argument(std::string("Options::") + row.field + " = " + row.text(*this) +
                                        ": the method " + tokenOf(method) + " does not read it");
    }
}

void Options::validateStart(const Vector& lower, const Vector& upper, bool boxed) const
{
    if (x0.empty())
        return;
    const std::string refused = "Options::x0 = " + text(x0) + ": accepted: ";
    if (x0.size() != lower.size())
        throw std::invalid_argument(refused + std::string(kStartAccepted) + ", " + std::to_string(lower.size()) +
                                    " coordinates");
    for (size_t i = 0; i < x0.size(); ++i) {
        // Written so that NaN fails too.
        const bool inside = std::isfinite(x0[i]) && (!boxed || (lower[i] <= x0[i] && x0[i] <= upper[i]));
        if (!inside)
            throw std::invalid_argument(refused + kStartAccepted + "; coordinate " + std::to_string(i) + ", " +
                                        text(x0[i]) + ", lies outside [" + text(lower[i]) + ", " + text(upper[i]) +
                                        "]");
    }
}

std::string describe(StopReason stop)
{
    return wordsOf(stop).sentence;
}

namespace {

// A run of minimise over a problem's box: one point at a time, as the method
// makes them, when it evaluates one at a time; otherwise in batches, on the
// workers when there are several. Its values come from problem.funmin.
Result run(Problem& problem, const Options& options)
{
    // The Solver counts the calls that a call limit bounds.
    if (options.batchSize() == 1 && options.workers == 1 && options.maxCalls == 0) {
        // The run has the thread's generator to itself and gives it back as it was.
        const DrawScope draws(options.seed);
        const std::unique_ptr<detail::Machine> serial = detail::Machine::make(detail::setupOf(problem, options));
        serial->useThreadDraws();
        return serial->runOn(problem);
    }
    std::unique_ptr<detail::Workers> workers;
    if (options.workers > 1)
        workers = std::make_unique<detail::Workers>(options.workers);
    const auto evaluate = [&](const std::vector<Vector>& points, std::vector<double>& values) {
        const auto one = [&](size_t k) {
            Vector x = points[k];
            values[k] = problem.funmin(x);
        };
        if (workers) {
            workers->run(points.size(), one);
        } else {
            for (size_t k = 0; k < points.size(); ++k)
                one(k);
        }
    };
    return Solver(problem, options).run(evaluate);
}

}  // namespace

Result minimise(Objective f, const Vector& lower, const Vector& upper, const Options& options)
{
    return minimise(std::move(f), nullptr, lower, upper, options);
}

Result minimise(Objective f, Gradient g, const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    FunctionProblem problem(lower, upper, std::move(f), std::move(g));
    return run(problem, options);
}

Result minimise(BatchObjective f, const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    detail::checkBox(lower, upper);
    if (!f)
        throw std::invalid_argument("the batch objective is empty");
    return Solver(lower, upper, options).run(f);
}

Result minimise(Problem& p, const Options& options)
{
    options.validate();
    detail::checkVariables(static_cast<size_t>(p.getDimension()));
    return run(p, options);
}

}  // namespace deopt
