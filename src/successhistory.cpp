#include "successhistory.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace deopt::detail {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDrawSpan = 2147483648.0;  // 2^31: one more than the largest draw
constexpr double kSmallBudgetScale = 13.0;   // Tanabe's population at 10^2 n: 13 ln n
constexpr long long kEvaluationsPerMember = 50;  // of the budget, for each first member
}  // namespace

double openUniformDraw()
{
    return (drawInteger() + 0.5) / kDrawSpan;
}

double cauchyDraw(double location, double scale)
{
    const double u = openUniformDraw();
    return location + scale * std::tan(kPi * (u - 0.5));
}

void standardNormalPair(double& first, double& second)
{
    const double u1 = openUniformDraw();
    const double u2 = openUniformDraw();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    first = radius * std::cos(2.0 * kPi * u2);
    second = radius * std::sin(2.0 * kPi * u2);
}

double normalDraw(double mean, double deviation)
{
    const double u1 = openUniformDraw();
    const double u2 = openUniformDraw();
    return mean + deviation * (std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2));
}

double weightedLehmerMean(const Vector& values, const Vector& weights)
{
    double squares = 0.0, sum = 0.0;
    for (size_t k = 0; k < values.size(); ++k) {
        squares += weights[k] * (values[k] * values[k]);
        sum += weights[k] * values[k];
    }
    return squares / sum;
}

int budgetedPopulation(int own, int dimension, long long budget)
{
    if (budget <= 0)
        return own;
    // max(4, round(13 ln n), round(budget / 50)), formed in 64 bits: a budget
    // may pass what an int counts.
    const double n = dimension;
    const long long small = dimension > 1 ? std::lround(kSmallBudgetScale * std::log(n)) : 0;
    const long long grown = (budget + kEvaluationsPerMember / 2) / kEvaluationsPerMember;
    const long long cut = std::max<long long>({kSmallestPopulation, small, grown});
    return static_cast<int>(std::min<long long>(own, cut));
}

int linearPopulationSize(int first, int last, long long evaluations, long long budget)
{
    if (budget <= 0)
        return first;
    // N = round(first + (last - first) / budget x evaluations)
    const double size = first + static_cast<double>(last - first) / static_cast<double>(budget) *
                                    static_cast<double>(evaluations);
    return std::max(last, static_cast<int>(std::lround(size)));
}

double midpointRepair(double v, double lower, double upper, double parent)
{
    // Halves added rather than a sum halved: the same number, which does not
    // overflow in a box as wide as the doubles.
    if (v < lower)
        return lower / 2 + parent / 2;
    if (v > upper)
        return upper / 2 + parent / 2;
    // In such a box two steps can overflow to infinities of opposite signs.
    if (std::isnan(v))
        return parent;
    return v;
}

int pBestCount(double p, int np)
{
    return std::max(2, static_cast<int>(std::lround(p * np)));
}

bool improves(double trial, double parent)
{
    return trial < parent || (std::isnan(parent) && !std::isnan(trial));
}

bool replaces(double trial, double parent)
{
    return trial <= parent || improves(trial, parent);
}

SuccessMemory::SuccessMemory(const MemoryRules& rules)
    : f(static_cast<size_t>(rules.slots), rules.firstF), cr(static_cast<size_t>(rules.slots), rules.firstCr),
      learning(rules.lastSlotFixed ? rules.slots - 1 : rules.slots), averaged(rules.averaged),
      terminalCr(rules.terminalCr)
{
    if (rules.lastSlotFixed) {
        f.back() = kFixedSlot;
        cr.back() = kFixedSlot;
    }
}

void SuccessMemory::update(const Successes& successes)
{
    // A memory of one fixed slot has none that learns.
    if (successes.cr.empty() || learning == 0)
        return;
    const size_t k = static_cast<size_t>(next);
    // Once every success had CR = 0 the slot keeps the terminal value, which
    // draws CR = 0 from then on: the problem rewards changing one coordinate.
    const bool crZero = *std::max_element(successes.cr.begin(), successes.cr.end()) == 0.0;
    if (terminalCr && (cr[k] == kTerminal || crZero)) {
        cr[k] = kTerminal;
    } else {
        const double mean = weightedLehmerMean(successes.cr, successes.weight);
        cr[k] = averaged ? (mean + cr[k]) / 2 : mean;
    }
    if (!successes.f.empty()) {
        const double mean = weightedLehmerMean(successes.f, successes.weight);
        f[k] = averaged ? (mean + f[k]) / 2 : mean;
    }
    next = (next + 1) % learning;
}

void Archive::add(const Vector& x, int capacity)
{
    if (capacity <= 0)
        return;
    if (count >= capacity) {
        points[static_cast<size_t>(drawInteger() % count)] = x;
        return;
    }
    if (static_cast<size_t>(count) == points.size())
        points.push_back(x);
    else
        points[static_cast<size_t>(count)] = x;
    ++count;
}

void Archive::shrink(int capacity)
{
    // The last point takes the removed one's place: the archive has no order.
    while (count > std::max(capacity, 0)) {
        const size_t k = static_cast<size_t>(drawInteger() % count);
        --count;
        std::swap(points[k], points[static_cast<size_t>(count)]);
    }
}

void Population::add(const Vector& x, double y)
{
    points.push_back(x);
    values.push_back(y);
}

void Population::replace(int i, const Vector& x, double y)
{
    points[static_cast<size_t>(i)] = x;
    values[static_cast<size_t>(i)] = y;
}

void Population::rank(std::vector<int>& order) const
{
    order.resize(values.size());
    std::iota(order.begin(), order.end(), 0);
    // A total order (value, NaN last, then member) sorts alike by any
    // algorithm, and std::sort needs no buffer where std::stable_sort takes one.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const double va = values[static_cast<size_t>(a)], vb = values[static_cast<size_t>(b)];
        const bool aNan = std::isnan(va), bNan = std::isnan(vb);
        if (aNan != bNan)
            return bNan;
        if (!aNan && va != vb)
            return va < vb;
        return a < b;
    });
}

void Population::removeWorst(int count, std::vector<int>& scratch)
{
    // The leaving members, the last `count` of the ranking, in member order.
    rank(scratch);
    const auto leaving = scratch.end() - count;
    std::sort(leaving, scratch.end());
    size_t kept = 0;
    auto next = leaving;
    for (size_t i = 0; i < values.size(); ++i) {
        if (next != scratch.end() && static_cast<size_t>(*next) == i) {
            ++next;
            continue;
        }
        std::swap(points[kept], points[i]);
        values[kept] = values[i];
        ++kept;
    }
    points.resize(kept);
    values.resize(kept);
}

bool Population::holdsNaN() const
{
    return std::any_of(values.begin(), values.end(), [](double y) { return std::isnan(y); });
}

void Population::bestWorst(double& best, double& worst) const
{
    best = worst = std::nan("");
    for (double y : values) {
        if (std::isnan(y))
            continue;
        if (std::isnan(best) || y < best)
            best = y;
        if (std::isnan(worst) || y > worst)
            worst = y;
    }
}

Progress::Progress(const Options& options)
    : observer(options.observer), spread(options.spread), spreadRelative(options.spreadRelative),
      target(options.target),
      maxGenerations(options.maxGenerations)
{
}

void Progress::see(const Vector& x, double y)
{
    if (bestx.empty() ? !std::isnan(y) : y < besty) {
        besty = y;
        bestx = x;
    }
}

bool Progress::converged(const Population& population, double best, double worst) const
{
    // A member without a value (NaN) has not converged with the others.
    if (population.holdsNaN())
        return false;
    // The relative part keeps the test's meaning whatever the objective's units.
    const double allowed = spreadRelative > 0 ? spread + spreadRelative * std::fabs(besty) : spread;
    return std::fabs(worst - best) < allowed;
}

bool Progress::terminated(const Problem& problem, const Population& population, bool canEvolve)
{
    double best = besty, worst = besty;
    if (population.size() > 0)
        population.bestWorst(best, worst);
    if (observer && observer({generations, besty, best, worst, problem.getFunctionCalls(), &bestx}))
        stop = StopReason::ObserverStop;
    else if (!canEvolve)
        stop = StopReason::CannotEvolve;
    else if (!bestx.empty() && besty <= target)
        stop = StopReason::TargetReached;
    else if (converged(population, best, worst))
        stop = StopReason::Converged;
    else if (generations >= maxGenerations)
        stop = StopReason::GenerationLimit;
    else
        return false;
    return true;
}

AdaptiveDe::AdaptiveDe(Problem* p, const Options& options, int ownNP)
    : problem(p),
      firstNP(options.np > 0 ? options.np : budgetedPopulation(ownNP, p->getDimension(), options.maxEvaluations)),
      progress(options), budget(options.maxEvaluations)
{
}

void AdaptiveDe::acceptSample(const Vector& x, double y)
{
    population.add(x, y);
    progress.see(x, y);
    ++evaluations;
}

void AdaptiveDe::judgeTrial(int i, const Vector& trial, double value)
{
    // Kept until the generation ends, when it may replace its parent.
    trials[static_cast<size_t>(i)] = trial;
    trialValues[static_cast<size_t>(i)] = value;
    progress.see(trial, value);
}

int AdaptiveDe::startGeneration()
{
    progress.countGeneration();
    const int np = population.size();
    // A target, pbest and two donors other than the target need four members;
    // the forced coordinate needs a variable.
    canEvolve = problem->getDimension() > 0 && np >= kSmallestPopulation;
    if (!canEvolve)
        return 0;
    population.rank(order);
    const size_t members = static_cast<size_t>(np);
    successes.f.reserve(members);
    successes.cr.reserve(members);
    successes.weight.reserve(members);
    trials.resize(members);
    trialFs.resize(members);
    trialCrs.resize(members);
    trialValues.resize(members);
    return np;
}

bool AdaptiveDe::finishGeneration(long long evaluationsMade, long long budgetGiven)
{
    evaluations = evaluationsMade;
    if (budgetGiven > 0)
        budget = budgetGiven;
    return canEvolve;
}

double AdaptiveDe::budgetSpent() const
{
    return budget > 0 ? static_cast<double>(evaluations) / static_cast<double>(budget) : 0.0;
}

void AdaptiveDe::shrinkPopulation()
{
    const int target = linearPopulationSize(firstNP, std::min(firstNP, kSmallestPopulation), evaluations, budget);
    if (target < population.size())
        population.removeWorst(population.size() - target, order);
}

}  // namespace deopt::detail
