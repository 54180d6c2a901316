#pragma once

// What the success-history adaptive differential evolutions share: their
// draws, the memory of successful F and CR, the archive of replaced parents,
// the population and its linear reduction over the budget, and the record of
// a run's progress (best point, generations, why it stops).
//
// Every draw comes from the calling thread's generator (deopt/random.h), in
// an order each method documents, so that a run is a function of its seed.

#include <algorithm>
#include <cmath>
#include <vector>

#include "deopt/demethod.h"
#include "deopt/minimise.h"

namespace deopt::detail {

/// The smallest population the adaptive methods evolve: a target, pbest and
/// two donors, and the size their populations shrink to.
constexpr int kSmallestPopulation = 4;
/// The deviation of the Normal and Cauchy draws of CR and F about a memory slot.
constexpr double kRateDeviation = 0.1;

/// A uniform draw strictly inside (0, 1): (k + 0.5) / 2^31 for one draw k.
/// The logarithm and the tangent below need both ends excluded.
double openUniformDraw();

/// A Cauchy draw from one uniform draw u (openUniformDraw):
///   location + scale tan(pi (u - 1/2)).
double cauchyDraw(double location, double scale);

/// Two standard Normal values by Box-Muller from two uniform draws u1, then
/// u2 (openUniformDraw):
///   first = sqrt(-2 ln u1) cos(2 pi u2),  second = sqrt(-2 ln u1) sin(2 pi u2).
void standardNormalPair(double& first, double& second);

/// A Normal draw from one Box-Muller pair, of which the first value is taken
/// and the second is not kept, so the draws a value takes never depend on the
/// values drawn before it:
///   mean + deviation sqrt(-2 ln u1) cos(2 pi u2).
double normalDraw(double mean, double deviation);

/// The weighted Lehmer mean sum(w s^2) / sum(w s) of values s with weights w
/// (the improvements |f(parent) - f(trial)|, which need no normalising: the
/// sum of the weights cancels). The denominator must not be 0.
double weightedLehmerMean(const Vector& values, const Vector& weights);

/// The first population of an adaptive method when Options::np is 0: the
/// method's own, `own` (sized for budgets of 10^4 n), cut for a small budget to
///   max(4, round(13 ln n), round(budget / 50)),
/// never above `own`. Tanabe's study of DE on BBOB at budgets of 10^2 n sizes
/// the population by 13 ln n; one member per 50 evaluations of the budget
/// grows it from there to the method's own, which it reaches by 50 own
/// evaluations (at most 10^3 n for all three methods), so larger budgets keep
/// the method's own population. Without a budget (budget <= 0), `own`.
int budgetedPopulation(int own, int dimension, long long budget);

/// Linear population size reduction: round(first + (last - first) e / budget)
/// after e of the budget's evaluations, never below `last`. With no budget
/// (budget <= 0), the first size.
int linearPopulationSize(int first, int last, long long evaluations, long long budget);

/// A coordinate v of a trial out of [lower, upper] becomes the midpoint of the
/// bound it crossed and the parent's coordinate, which keeps the parent's side
/// of the search (JADE's rule, kept by L-SHADE and jSO); inside, it stays; NaN
/// (infinite steps in a box as wide as the doubles) becomes the parent's.
double midpointRepair(double v, double lower, double upper, double parent);

/// The number of best members pbest is drawn from: round(p NP), at least 2.
int pBestCount(double p, int np);

/// Whether a trial of value `trial` takes the place of a parent of value
/// `parent`: when it is no worse, and always over a parent without a value (NaN).
bool replaces(double trial, double parent);
/// Whether it is better: strictly lower, or a value where the parent had none.
bool improves(double trial, double parent);

/// The successful trials of a generation: their F and CR and the improvement
/// each made, |f(parent) - f(trial)|, finite and above 0.
struct Successes {
    Vector f;       ///< F of each success; empty for a memory of CR alone
    Vector cr;      ///< CR of each success
    Vector weight;  ///< the improvement each made
    void clear()
    {
        f.clear();
        cr.clear();
        weight.clear();
    }
};

/// How a success-history memory is laid out and learns.
struct MemoryRules {
    int slots;              ///< H
    double firstF;          ///< every slot's F at the start
    double firstCr;         ///< every slot's CR at the start
    bool lastSlotFixed;     ///< jSO: slot H - 1 keeps F = CR = 0.9 and is never updated
    bool averaged;          ///< M = (mean + M) / 2 rather than M = mean
    bool terminalCr;        ///< a slot whose successes all had CR = 0 keeps CR = 0 for good
};

/// The memory of H pairs (M_F, M_CR) from which each trial draws its F and CR.
/// After a generation with successes, one slot, in turn, learns the weighted
/// Lehmer means of the successful F and CR (or their averages with what it
/// held). A terminal CR slot draws CR = 0 without a draw.
class SuccessMemory {
public:
    /// The CR slot value that stands for the terminal value.
    static constexpr double kTerminal = -1.0;
    /// The fixed last slot's F and CR.
    static constexpr double kFixedSlot = 0.9;

    explicit SuccessMemory(const MemoryRules& rules);

    int slots() const { return static_cast<int>(f.size()); }
    double fOf(int slot) const { return f[static_cast<size_t>(slot)]; }
    double crOf(int slot) const { return cr[static_cast<size_t>(slot)]; }
    /// The slot the next update writes.
    int nextSlot() const { return next; }

    /// Learns from a generation's successes; nothing without any.
    void update(const Successes& successes);

private:
    Vector f;         ///< M_F by slot
    Vector cr;        ///< M_CR by slot; kTerminal for the terminal value
    int next = 0;     ///< the slot the next update writes
    int learning;     ///< the slots that learn: all, or all but the fixed last
    bool averaged;    ///< see MemoryRules
    bool terminalCr;  ///< see MemoryRules
};

/// The external archive of parents that trials replaced, at most a capacity of
/// points. A parent added to a full archive takes the place of a random one
/// (one draw); shrinking removes random points (one draw each).
class Archive {
public:
    void add(const Vector& x, int capacity);
    void shrink(int capacity);
    int size() const { return count; }
    const Vector& point(int k) const { return points[static_cast<size_t>(k)]; }

private:
    /// The archived parents, in no order, the first `count` of them; those
    /// after keep their memory for the next ones.
    std::vector<Vector> points;
    int count = 0;  ///< the parents archived
};

/// A population: points and their values, by member.
class Population {
public:
    void add(const Vector& x, double y);
    void replace(int i, const Vector& x, double y);
    int size() const { return static_cast<int>(values.size()); }
    const Vector& point(int i) const { return points[static_cast<size_t>(i)]; }
    double value(int i) const { return values[static_cast<size_t>(i)]; }
    /// The members from the lowest value to the highest, NaN last, equal
    /// values in member order.
    void rank(std::vector<int>& order) const;
    /// Removes the `count` highest-ranked members; the others keep their
    /// order. `scratch` holds the ranking meanwhile (its memory reused).
    void removeWorst(int count, std::vector<int>& scratch);
    /// The lowest and highest value held, NaN aside; NaN when none is a number.
    void bestWorst(double& best, double& worst) const;
    bool holdsNaN() const;  ///< whether a member's value is NaN

private:
    std::vector<Vector> points;  ///< the members' points
    Vector values;               ///< their values
};

/// What every adaptive method reports the same way: the best point it met,
/// its generations, and whether and why its evolution ends.
class Progress {
public:
    explicit Progress(const Options& options);

    /// Keeps (x, y) when y is the first value or lower than the best.
    void see(const Vector& x, double y);
    /// Counts a generation.
    void countGeneration() { ++generations; }
    /// Shows the generation to the observer; true, with the reason, once the
    /// evolution should stop: the observer asks, the population cannot
    /// change, the target is reached, the values span less than the spread,
    /// or the generation limit is reached, in that order.
    bool terminated(const Problem& problem, const Population& population, bool canEvolve);
    /// Whether the population's values span less than the spread allows, none of them NaN.
    bool converged(const Population& population, double best, double worst) const;

    void setObserver(GenerationObserver o) { observer = std::move(o); }
    StopReason stopReason() const { return stop; }
    int getGenerations() const { return generations; }
    const Vector& bestPoint() const { return bestx; }
    double bestValue() const { return besty; }

private:
    GenerationObserver observer;  ///< shown every generation; none: silent
    double spread;                ///< converged below this span of values
    double spreadRelative;        ///< and this much of the best value's magnitude
    double target;                ///< stops at or below this value
    int maxGenerations;           ///< the generation limit
    int generations = 0;          ///< generations made
    Vector bestx;                 ///< the best point met; empty before any value
    double besty = kNoValue;      ///< its value
    StopReason stop = StopReason::GenerationLimit;  ///< why the evolution ended
};

/// What the adaptive methods share on the machine's seam (src/evolution.h):
/// the population, the generation's trials with their F, CR and values, the
/// replacement of parents as a generation ends, and the linear reduction of
/// the population over the budget. Every member makes one trial a
/// generation, from the population as the generation began.
class AdaptiveDe {
public:
    void setProblem(Problem* p) { problem = p; }
    int getNP() const { return firstNP; }
    void setNP(int np) { firstNP = np; }
    void acceptSample(const Vector& x, double y);
    bool fixesTrials() const { return true; }
    void judgeTrial(int i, const Vector& trial, double value);
    bool Terminated() { return progress.terminated(*problem, population, canEvolve); }
    StopReason getStopReason() const { return progress.stopReason(); }
    int getGenerations() const { return progress.getGenerations(); }
    const Vector& bestPoint() const { return progress.bestPoint(); }
    double bestValue() const { return progress.bestValue(); }
    void getBestWorstValues(double& best, double& worst) const { population.bestWorst(best, worst); }
    void setObserver(GenerationObserver observer) { progress.setObserver(std::move(observer)); }

    /// The population, for tests.
    const Population& getPopulation() const { return population; }
    /// F of member i's trial this generation, for tests.
    double trialF(int i) const { return trialFs[static_cast<size_t>(i)]; }
    /// The CR that member i's trial teaches the memory, for tests.
    double trialCr(int i) const { return trialCrs[static_cast<size_t>(i)]; }

protected:
    /// Of NP_init the options' np, or else budgetedPopulation(ownNP, n, budget).
    AdaptiveDe(Problem* problem, const Options& options, int ownNP);
    ~AdaptiveDe() = default;  ///< destroyed as a method, never through this class
    AdaptiveDe(const AdaptiveDe&) = default;
    AdaptiveDe& operator=(const AdaptiveDe&) = default;

    /// Counts a generation and readies its trials: the number it makes, 0
    /// when fewer than four members or no variable leave nothing to evolve.
    /// Ranks the members into `order`.
    int startGeneration();
    /// Takes the machine's count and budget; whether the generation made trials.
    bool finishGeneration(long long evaluations, long long budget);
    /// The share of the budget spent as the generation began.
    double budgetSpent() const;
    /// Each trial no worse than its parent takes its place, in member order;
    /// `improved(i)` is told first of each better one, whose CR (and F, with
    /// `learnF`) and improvement go to `successes` when the improvement is a
    /// finite number. The number of parents replaced.
    template <class Improved>
    int replaceParents(bool learnF, Improved improved);
    /// Removes the worst members down to the budget's linear schedule.
    void shrinkPopulation();

    Problem* problem;           ///< the box and the dimension; not owned
    int firstNP;                ///< NP_init
    Population population;      ///< the members
    Progress progress;          ///< best point, generations, stop
    long long evaluations = 0;  ///< evaluations made when the generation began
    long long budget;           ///< the evaluations the method may make
    bool canEvolve = false;     ///< whether the generation could make trials
    std::vector<int> order;     ///< the members by rank as the generation began; at its end, removeWorst's scratch
    std::vector<Vector> trials; ///< this generation's trials by member
    Vector trialFs, trialCrs;   ///< their F and the CR they teach
    Vector trialValues;         ///< their values
    Successes successes;        ///< this generation's, for the memory
};

template <class Improved>
int AdaptiveDe::replaceParents(bool learnF, Improved improved)
{
    successes.clear();
    int replaced = 0;
    for (int i = 0; i < static_cast<int>(trials.size()); ++i) {
        const size_t m = static_cast<size_t>(i);
        const double parent = population.value(i);
        const double value = trialValues[m];
        if (!replaces(value, parent))
            continue;
        ++replaced;
        if (improves(value, parent)) {
            improved(i);
            const double gain = parent - value;
            // A parent without a value, or an infinite one, teaches no rate.
            if (std::isfinite(gain)) {
                if (learnF)
                    successes.f.push_back(trialFs[m]);
                successes.cr.push_back(trialCrs[m]);
                successes.weight.push_back(gain);
            }
        }
        population.replace(i, trials[m], value);
    }
    return replaced;
}

/// The settings of a current-to-pbest method with an archive, which the
/// method's own rules give defaults for.
struct ShadeSettings {
    int firstNP;         ///< NP_init
    int historySize;     ///< H
    double pBest;        ///< p (jSO: its largest)
    double archiveRate;  ///< |A| = round(archiveRate NP)
};

/// L-SHADE's generation, with the schedules a method's Rules give it:
///   v = x_i + Fw (x_pbest - x_i) + F (x_r1 - x_r2),
/// x_pbest among the best max(2, round(p NP)), r1 a member other than i, r2 a
/// member or archived parent other than i and r1; binomial crossover with a
/// forced coordinate; a coordinate out of the box becomes the midpoint of the
/// bound and the parent's. A trial no worse than its parent replaces it as the
/// generation ends; a better one sends the parent to the archive and its F and
/// CR to the memory. Then NP shrinks linearly towards 4 over the budget, the
/// worst members leaving, and the archive with it.
///
/// Rules (see lshade.h, jso.h) supplies:
///   static ShadeSettings defaults(int dimension);
///   static MemoryRules memory(int historySize);
///   static double pRate(double pBest, double spent);  p with a share `spent` of the budget spent
///   static double crFloor(double spent);              CR = max(CR, floor)
///   static double fCap(double spent);                 F = min(F, cap)
///   static double pbestWeight(double spent);          Fw = weight F
///
/// The draws of member i's trial, in order:
///   1. the memory slot r: drawInteger() % H;
///   2. CR: none for a terminal slot (CR = 0), else normalDraw(M_CR[r], 0.1)
///      (two draws), clipped to [0, 1]; then the floor;
///   3. F: cauchyDraw(M_F[r], 0.1) (one draw), again while F <= 0; cut at 1,
///      then at the cap;
///   4. pbest: the member of rank drawInteger() % count;
///   5. r1: drawInteger() % NP, again while r1 = i;
///   6. r2: drawInteger() % (NP + |A|), again while r2 = i or r2 = r1 (from NP
///      on, archived parents);
///   7. the forced coordinate: drawInteger() % n;
///   8. one uniformDraw() u_j per coordinate, in order: j crosses when
///      u_j <= CR or j is the forced one.
/// At a generation's end, in member order, a parent archived into a full
/// archive takes a random slot (one draw); then the shrunk archive loses random
/// points (one draw each).
template <class Rules>
class SuccessHistoryDe : public AdaptiveDe {
public:
    SuccessHistoryDe(Problem* problem, const Options& options);

    /// NP_init when Options::np is 0: the Rules' own, cut for a small budget.
    static int firstPopulation(int dimension, long long budget)
    {
        return budgetedPopulation(Rules::defaults(dimension).firstNP, dimension, budget);
    }

    int beginGeneration();
    void makeTrial(int i, Vector& trial);
    void endGeneration(long long evaluations, long long budget);

    /// The memory and the archive, for tests.
    const SuccessMemory& getMemory() const { return memory; }
    const Archive& getArchive() const { return archive; }

private:
    /// Draws CR and F from slot r of the memory (steps 2 and 3).
    void drawRates(int r, double& f, double& cr) const;
    /// Draws the donors (steps 4 to 6).
    void drawDonors(int i, int& pbest, int& r1, int& r2) const;
    /// Member k, or archived parent k - NP.
    const Vector& donor(int k) const;
    /// The archive's size for the population's.
    int archiveCapacity() const { return static_cast<int>(std::lround(archiveRate * population.size())); }

    int historySize;        ///< H
    double pBest;           ///< p, or jSO's largest
    double archiveRate;     ///< the archive's size per member
    SuccessMemory memory;   ///< M_F, M_CR
    Archive archive;        ///< replaced parents
    int pCount = 2;         ///< the pbest pool's size this generation
    double fWeight = 1.0;   ///< Fw / F this generation
    double crFloor = 0.0;   ///< CR's floor this generation
    double fCap = 1.0;      ///< F's cap this generation
};

template <class Rules>
SuccessHistoryDe<Rules>::SuccessHistoryDe(Problem* p, const Options& options)
    : AdaptiveDe(p, options, Rules::defaults(p->getDimension()).firstNP),
      historySize(options.historySize > 0 ? options.historySize : Rules::defaults(p->getDimension()).historySize),
      pBest(options.pBest > 0 ? options.pBest : Rules::defaults(p->getDimension()).pBest),
      archiveRate(options.archiveRate > 0 ? options.archiveRate : Rules::defaults(p->getDimension()).archiveRate),
      memory(Rules::memory(historySize))
{
}

template <class Rules>
int SuccessHistoryDe<Rules>::beginGeneration()
{
    const int np = startGeneration();
    if (np == 0)
        return 0;
    // The schedules read the budget as the generation begins.
    const double spent = budgetSpent();
    pCount = pBestCount(Rules::pRate(pBest, spent), np);
    fWeight = Rules::pbestWeight(spent);
    crFloor = Rules::crFloor(spent);
    fCap = Rules::fCap(spent);
    return np;
}

template <class Rules>
void SuccessHistoryDe<Rules>::drawRates(int r, double& f, double& cr) const
{
    const double mcr = memory.crOf(r);
    cr = mcr == SuccessMemory::kTerminal ? 0.0 : std::min(1.0, std::max(0.0, normalDraw(mcr, kRateDeviation)));
    cr = std::max(cr, crFloor);
    do {
        f = cauchyDraw(memory.fOf(r), kRateDeviation);
    } while (f <= 0.0);
    f = std::min(std::min(f, 1.0), fCap);
}

template <class Rules>
void SuccessHistoryDe<Rules>::drawDonors(int i, int& pbest, int& r1, int& r2) const
{
    const int np = population.size();
    pbest = order[static_cast<size_t>(drawInteger() % pCount)];
    do {
        r1 = drawInteger() % np;
    } while (r1 == i);
    const int pool = np + archive.size();
    do {
        r2 = drawInteger() % pool;
    } while (r2 == i || r2 == r1);
}

template <class Rules>
const Vector& SuccessHistoryDe<Rules>::donor(int k) const
{
    return k < population.size() ? population.point(k) : archive.point(k - population.size());
}

template <class Rules>
void SuccessHistoryDe<Rules>::makeTrial(int i, Vector& trial)
{
    const size_t m = static_cast<size_t>(i);
    const int r = drawInteger() % historySize;
    drawRates(r, trialFs[m], trialCrs[m]);
    int pbest, r1, r2;
    drawDonors(i, pbest, r1, r2);
    const int n = problem->getDimension();
    const int forced = drawInteger() % n;

    const double f = trialFs[m];
    const double fw = fWeight * f;
    const double cr = trialCrs[m];
    const Vector& x = population.point(i);
    const Vector& best = population.point(pbest);
    const Vector& a = population.point(r1);
    const Vector& b = donor(r2);
    const Vector& lower = problem->lowerBounds();
    const Vector& upper = problem->upperBounds();
    const bool boxed = problem->hasBox();
    trial.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double u = uniformDraw();
        const int crosses = static_cast<int>(u <= cr) | static_cast<int>(j == forced);
        // v_j = x_j + Fw (pbest_j - x_j) + F (r1_j - r2_j), formed whether or
        // not it is taken: the choice is an index rather than a branch, which
        // a random draw would often mispredict.
        const double v = x[j] + fw * (best[j] - x[j]) + f * (a[j] - b[j]);
        const double candidates[2] = {x[j], boxed ? midpointRepair(v, lower[j], upper[j], x[j]) : v};
        trial[j] = candidates[crosses];
    }
}

template <class Rules>
void SuccessHistoryDe<Rules>::endGeneration(long long evaluationsMade, long long budgetGiven)
{
    if (!finishGeneration(evaluationsMade, budgetGiven))
        return;
    // The archive's size as the generation began bounds what it takes in.
    const int capacity = archiveCapacity();
    replaceParents(true, [&](int i) { archive.add(population.point(i), capacity); });
    memory.update(successes);
    shrinkPopulation();
    archive.shrink(archiveCapacity());
}

}  // namespace deopt::detail
