#include "deopt/demethod.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "deopt/defaults.h"
#include "deopt/detail/gradientwithls.h"
#include "deopt/minimise.h"

namespace deopt {

namespace {
constexpr int kTournamentSize = 4;
constexpr int kDonorCount = 3;
constexpr double kNoTarget = -std::numeric_limits<double>::infinity();
constexpr int kProgressLineSize = 64;  // the longest line, a value of 308 digits aside

// Holds a problem to an evaluation limit for as long as it lives, however the
// run ends (an objective may throw), and gives it back its own limit then.
class EvaluationLimitScope {
public:
    EvaluationLimitScope(Problem& p, long long limit) : problem(p), own(p.getEvaluationLimit())
    {
        problem.setEvaluationLimit(limit);
    }
    ~EvaluationLimitScope() { problem.setEvaluationLimit(own); }
    EvaluationLimitScope(const EvaluationLimitScope&) = delete;
    EvaluationLimitScope& operator=(const EvaluationLimitScope&) = delete;

private:
    Problem& problem;
    long long own;  // the problem's limit before the run
};
}  // namespace

const std::vector<StopReasonWords>& stopReasonWords()
{
    static const std::vector<StopReasonWords> words = {
        {StopReason::Converged, "converged", "CONVERGED", "the population's values span less than the spread", true},
        {StopReason::GenerationLimit, "generation_limit", "GENERATION_LIMIT", "the generation limit was reached",
         false},
        {StopReason::EvaluationBudget, "evaluation_budget", "EVALUATION_BUDGET", "the evaluation budget is spent",
         false},
        {StopReason::TargetReached, "target_reached", "TARGET_REACHED", "the best value reached the target", true},
        {StopReason::ObserverStop, "observer_stop", "CALLBACK_STOP", "the observer asked to stop", false},
        {StopReason::CannotEvolve, "cannot_evolve", "CANNOT_EVOLVE",
         "fewer than three members hold a value, or there is no variable: the population cannot change", false},
        {StopReason::CounterFull, "counter_full", "COUNTER_FULL", "the evaluation counter is full", false},
        {StopReason::CallLimit, "call_limit", "CALL_LIMIT", "the objective was called as often as the call limit allows",
         false},
        {StopReason::EvolutionBudget, "evolution_budget", "EVOLUTION_BUDGET",
         "the evolution made its share of the evaluation budget, the rest being the polish's", false},
    };
    return words;
}

const StopReasonWords& wordsOf(StopReason stop)
{
    return stopReasonWords().at(static_cast<size_t>(stop));
}

std::string progressLine(int generation, double bestValue)
{
    // The format stays a literal so the compiler checks the arguments.
    char line[kProgressLineSize];
    const int length = snprintf(line, sizeof line, "DE. ITER=%4d BESTVALUE=%20.10lg\n", generation, bestValue);
    return std::string(line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}

int defaultPopulation(int dimension)
{
    // Ten per variable overflows an int above 214,748,364 variables: the product
    // is formed in 64 bits and held to the largest population an int can count.
    const int64_t population = static_cast<int64_t>(defaults::populationPerVariable) * dimension;
    return static_cast<int>(std::min<int64_t>(population, INT_MAX));
}

DeMethod::DeMethod(Problem* p)
    : problem(p), NP(defaultPopulation(p->getDimension())), F(defaults::f), CR(defaults::cr),
      maxiters(defaults::maxGenerations), iter(0), besty(kNoValue), canEvolve(false),
      polishTolerance(defaults::polishTolerance), spread(defaults::spread), target(kNoTarget)
{
}

DeMethod::DeMethod(Problem* p, const Options& options) : DeMethod(p)
{
    if (options.np > 0)
        setNP(options.np);
    setF(options.f);
    setCR(options.cr);
    setMaxiters(options.maxGenerations);
    setTarget(options.target);
    setSpread(options.spread);
    setSpreadRelative(options.spreadRelative);
    setPolish(options.polish);
    setUpdating(options.updating);
}

void DeMethod::setProblem(Problem* p) { problem = p; }

void DeMethod::Solve()
{
    // Every run starts afresh: an earlier run's population, result or budget
    // would make this one depend on more than its seed.
    collection = Collection();
    iter = 0;
    polishMovesMade = 0;
    bestx.clear();
    besty = kNoValue;
    const long long limit = problem->getEvaluationLimit();
    const long long budget = maxEvaluations > 0 ? problem->getObjectiveCalls() + maxEvaluations : limit;
    const EvaluationLimitScope scope(*problem, std::min(limit, budget));
    try {
        evolve();
        polish();
    } catch (const EvaluationLimitReached&) {
        // The run ends at the evaluation the limit refused: the budget's, or
        // the counter's when that came first.
        stopReason = budget < limit ? StopReason::EvaluationBudget : StopReason::CounterFull;
    }
}

void DeMethod::evolve()
{
    samplePopulation();
    do {
        Step();
    } while (!Terminated());
}

void DeMethod::samplePopulation()
{
    // Each sample is checked against every earlier one: a population that
    // cannot be held would take hours to find out otherwise.
    collection.reserve(NP);
    for (int i = 0; i < NP; ++i) {
        Vector x = problem->getSample();
        double y = problem->statFunmin(x);
        acceptSample(x, y);
    }
}

void DeMethod::acceptSample(const Vector& x, double y)
{
    // The first value that is a number starts the best; a NaN never
    // compares lower, so a NaN first sample would otherwise stay the best.
    if (bestx.empty() ? !std::isnan(y) : y < besty) {
        besty = y;
        bestx = x;
    }
    // A sample within 1e-4 of a stored one is refused; it was still evaluated.
    collection.addPoint(x, y);
}

void DeMethod::Step()
{
    const int members = beginGeneration();
    for (int i = 0; i < members; ++i)
        evolveMember(i);
    endGeneration(problem->getObjectiveCalls(), maxEvaluations);
}

int DeMethod::beginGeneration()
{
    ++iter;
    // Three distinct donors need three members that can win a tournament (a value
    // below 1e100), and the forced crossover coordinate needs a variable. Without
    // them the population can never change.
    canEvolve = problem->getDimension() > 0 && collection.hasSelectable(kDonorCount);
    if (!canEvolve)
        return 0;
    trial.resize(problem->getDimension());
    // A refused near-duplicate sample leaves fewer members than NP.
    return std::min(NP, collection.getSize());
}

void DeMethod::endGeneration(long long, long long)
{
    // Deferred updating: the replacements judged during the generation take
    // their places now, in member order.
    for (int i : deferredMembers)
        collection.replacePoint(i, deferredTrials[i], deferredValues[i]);
    deferredMembers.clear();
}

namespace {

// Binomial crossover: trial_j = a_j + F (b_j - c_j) where CR > u_j or j = k, else x_j.
// One draw u_j for every coordinate, the forced one included. Plain pointers
// and values keep the loop's inputs in registers across the draws. The mutant
// coordinate is formed whether or not it is taken, and the choice is an index
// rather than a branch, which a random draw would often mispredict.
void crossover(double* trial, const double* x, const double* a, const double* b, const double* c,
               int dimension, int k, double F, double CR)
{
    for (int j = 0; j < dimension; ++j) {
        const double u = uniformDraw();
        const double candidates[2] = {x[j], (b[j] - c[j]) * F + a[j]};
        const int crosses = static_cast<int>(CR > u) | static_cast<int>(j == k);
        trial[j] = candidates[crosses];
    }
}

}  // namespace

bool DeMethod::replaces(double trialValue, double memberValue)
{
    // NaN is the worst value: a number replaces it, and it replaces nothing.
    // A member without a value would otherwise never be replaced, and a
    // population holding one never converge.
    return trialValue < memberValue || (std::isnan(memberValue) && !std::isnan(trialValue));
}

void DeMethod::evolveMember(int i)
{
    makeTrial(i, trial);
    judgeTrial(i, trial, problem->statFunmin(trial));
}

void DeMethod::makeTrial(int i, Vector& into)
{
    int r1, r2, r3;
    selectDonors(r1, r2, r3);
    const int dimension = problem->getDimension();
    const int k = drawInteger() % dimension;  // this coordinate always crosses over

    // Read in place: nothing in the population changes before the selection below.
    const Vector& x = collection.pointAt(i);
    crossover(into.data(), x.data(), collection.pointAt(r1).data(), collection.pointAt(r2).data(),
              collection.pointAt(r3).data(), dimension, k, F, CR);
    // A trial outside the box falls back to the whole target rather than being
    // repaired coordinate by coordinate; it is still evaluated and counted.
    if (!problem->isPointIn(into))
        into = x;
}

void DeMethod::judgeTrial(int i, const Vector& candidate, double ft)
{
    if (replaces(ft, collection.valueAt(i))) {
        if (updating == Updating::Immediate) {
            // Replaced at once: later targets of this generation already see it.
            collection.replacePoint(i, candidate, ft);
        } else {
            // Kept aside: the generation's other trials still see the old member.
            deferredMembers.push_back(i);
            deferredTrials.resize(std::max<size_t>(deferredTrials.size(), static_cast<size_t>(i) + 1));
            deferredValues.resize(deferredTrials.size());
            deferredTrials[i] = candidate;
            deferredValues[i] = ft;
        }
    }
    // Apart from the replacement: the best so far may be a trial that
    // replaced nothing.
    if (ft < besty) {
        besty = ft;
        bestx = candidate;
    }
}

void DeMethod::selectDonors(int& r1, int& r2, int& r3)
{
    // Pairwise distinct winners, though any of them may be the target itself.
    // A tournament that drew no member below 1e100 returns -1 and is drawn again.
    for (int attempt = 0; attempt < kDonorAttempts; ++attempt) {
        r1 = collection.tournament(kTournamentSize);
        r2 = collection.tournament(kTournamentSize);
        r3 = collection.tournament(kTournamentSize);
        if (r2 != r3 && r1 != r3 && r1 != r2 && std::min({r1, r2, r3}) >= 0)
            return;
    }
    drawDonorsAmongWinners(r1, r2, r3);
}

void DeMethod::drawDonorsAmongWinners(int& r1, int& r2, int& r3)
{
    // With few members that can win (three among hundreds, when the objective has
    // no value on most of the box), three distinct winners take about NP^3 / 384
    // attempts. After kDonorAttempts, twenty times what the experiment ever needs,
    // the donors are drawn without replacement among the members that can win: a
    // partial Fisher-Yates shuffle, one draw per donor. Drawing rather than taking,
    // say, the three lowest keeps the donors varying from target to target, and
    // the generator keeps the run a function of its seed alone.
    collection.selectableMembers(candidates);
    int* donors[kDonorCount] = {&r1, &r2, &r3};
    const int count = static_cast<int>(candidates.size());
    for (int t = 0; t < kDonorCount; ++t) {
        std::swap(candidates[t], candidates[t + drawInteger() % (count - t)]);
        *donors[t] = candidates[t];
    }
}

void DeMethod::getBestWorstValues(double& best, double& worst) const
{
    best = worst = besty;  // a population without variables holds nothing
    if (collection.getSize() > 0)
        collection.getBestWorstValues(best, worst);
}

bool DeMethod::Terminated()
{
    double best, worst;
    getBestWorstValues(best, worst);
    bool stopRequested = false;
    if (observer)
        stopRequested = observer({iter, besty, best, worst, problem->getFunctionCalls(), &bestx});
    else
        fputs(progressLine(iter, besty).c_str(), stdout);
    if (stopRequested)
        stopReason = StopReason::ObserverStop;
    else if (!canEvolve)  // it would only repeat this line until the limit
        stopReason = StopReason::CannotEvolve;
    else if (target > kNoTarget && besty <= target)
        stopReason = StopReason::TargetReached;
    else if (converged(best, worst))
        stopReason = StopReason::Converged;
    else if (iter >= maxiters)
        stopReason = StopReason::GenerationLimit;
    else
        return false;
    return true;
}

bool DeMethod::converged(double best, double worst) const
{
    // A member without a value (NaN) has not converged with the others.
    if (collection.holdsNaN())
        return false;
    // The relative part keeps the test's meaning whatever the objective's units.
    const double allowed = spreadRelative > 0 ? spread + spreadRelative * std::fabs(besty) : spread;
    return std::fabs(worst - best) < allowed;
}

void DeMethod::setObserver(GenerationObserver o) { observer = std::move(o); }
void DeMethod::setUpdating(Updating u) { updating = u; }
Updating DeMethod::getUpdating() const { return updating; }

void DeMethod::setLocalSearch(std::string name)
{
    polishKind = findToken<Polish>(name).value_or(Polish::Armijo);
}

std::string DeMethod::getLocalSearch() const { return tokenOf(polishKind); }
void DeMethod::setPolish(Polish p) { polishKind = p; }
Polish DeMethod::getPolish() const { return polishKind; }

void DeMethod::setPolishTolerance(double t)
{
    if (t > 0)
        polishTolerance = t;
}

double DeMethod::getPolishTolerance() const { return polishTolerance; }

void DeMethod::setSpread(double s)
{
    if (s > 0)
        spread = s;
}

double DeMethod::getSpread() const { return spread; }

void DeMethod::setSpreadRelative(double s)
{
    if (s >= 0 && std::isfinite(s))
        spreadRelative = s;
}

double DeMethod::getSpreadRelative() const { return spreadRelative; }

void DeMethod::setTarget(double t)
{
    if (!std::isnan(t))
        target = t;
}

double DeMethod::getTarget() const { return target; }

void DeMethod::setMaxEvaluations(long long m)
{
    if (m > 0)
        maxEvaluations = m;
}

long long DeMethod::getMaxEvaluations() const { return maxEvaluations; }

int DeMethod::getGenerations() const { return iter; }
int DeMethod::getPolishMovesMade() const { return polishMovesMade; }
StopReason DeMethod::getStopReason() const { return stopReason; }

void DeMethod::setPolishMoves(int m)
{
    if (m > 0)
        polishMoves = m;
}

int DeMethod::getPolishMoves() const { return polishMoves; }

void DeMethod::polish()
{
    // The descent object draws and evaluates a start point of its own before
    // being moved to the best point: that draw and evaluation belong to the run.
    // A population without a value gives the descent no point to start from.
    if (polishKind == Polish::None || bestx.empty())
        return;
    const double problemBest = problem->getBesty();
    GradientWithLS descent(problem);
    descent.setLineSearch(polishKind);
    descent.setMaxMoves(polishMoves);
    descent.setTolerance(polishTolerance);
    descent.setPoint(bestx, besty);
    // A descent cut short by the evaluation limit is left mid-move: only the
    // problem's record of what it evaluated can be trusted then.
    bool cut = false;
    try {
        descent.Solve();
    } catch (const EvaluationLimitReached&) {
        cut = true;
    }
    polishMovesMade = descent.getMoves();
    // The descent ends at its latest point, which need not be the lowest it met:
    // a line search's trial point may be lower, and a descent into NaN or a
    // value that grew is no result. The lowest value the polish evaluated is
    // the problem's when the problem's best improved during it.
    if (!cut)
        keepIfLower(descent.getBestx(), descent.getBesty());
    if (problem->getBesty() < problemBest)
        keepIfLower(problem->getBestx(), problem->getBesty());
    if (cut)
        throw EvaluationLimitReached();
}

void DeMethod::keepIfLower(const Vector& x, double y)
{
    if (y < besty) {
        besty = y;
        bestx = x;
    }
}

void DeMethod::setNP(int n)
{
    if (n > 0)
        NP = n;
}

int DeMethod::getNP() const { return NP; }

void DeMethod::setF(double f)
{
    if (f > 0)
        F = f;
}

double DeMethod::getF() const { return F; }

void DeMethod::setCR(double c)
{
    if (c > 0 && c < 1)
        CR = c;
}

double DeMethod::getCR() const { return CR; }

void DeMethod::setMaxiters(int m)
{
    if (m > 0)
        maxiters = m;
}

int DeMethod::getMaxiters() const { return maxiters; }

Vector DeMethod::getBestx() { return bestx; }
double DeMethod::getBesty() { return besty; }

}  // namespace deopt
