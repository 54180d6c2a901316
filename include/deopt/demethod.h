#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collection.h"
#include "polish.h"
#include "problem.h"

namespace deopt {

struct Options;

/// When an improved trial takes its target's place. Immediate is the method:
/// at once, so later trials of the same generation already see it. Deferred is
/// a variant with results of its own: every trial of a generation is made from
/// the population as the generation began, and the improved ones take their
/// places in member order once the generation is over.
enum class Updating { Immediate, Deferred };

/// "immediate" or "deferred": the updatings' words in every front end, as
/// SciPy's differential_evolution names the two.
template <>
const std::vector<Words<Updating>>& wordTable<Updating>();

/// Why the evolution of a run ended.
enum class StopReason {
    Converged,         ///< the population's values span less than the spread
    GenerationLimit,   ///< the generation limit was reached
    EvaluationBudget,  ///< the evaluation budget was spent (in the evolution or the polish)
    TargetReached,     ///< the best value reached the target
    ObserverStop,      ///< the observer asked to stop
    CannotEvolve,      ///< fewer than three members hold a value, or the problem has no variable
    CounterFull,       ///< the problem could count no further evaluation
    CallLimit,         ///< the objective was called as often as Options::maxCalls allows
    EvolutionBudget,   ///< the evolution made the budget less the polish's share (Options::polishMaxEvaluations)
};

/// A stop reason in every front end's words.
struct StopReasonWords {
    StopReason stop;       ///< the reason
    const char* token;     ///< in the program's records: "converged", "generation_limit", ...
    const char* name;      ///< in Python's Status: "CONVERGED", "GENERATION_LIMIT", ...
    const char* sentence;  ///< in messages: "the population's values span less than the spread", ...
    bool success;          ///< whether a run that stops so ended as asked: converged or at its target
};

/// Every stop reason with its words, in the enum's order: the one table that
/// describe, the records and the Python module read.
const std::vector<StopReasonWords>& stopReasonWords();

/// The words of one stop reason.
const StopReasonWords& wordsOf(StopReason stop);

/// What an observer of DeMethod is shown after every generation.
struct GenerationReport {
    int generation;          ///< generations made so far: 1, 2, ...
    double bestValue;        ///< best value found so far, as the progress line shows it
    double populationBest;   ///< lowest value held by the population
    double populationWorst;  ///< highest value held by the population
    int evaluations;         ///< the problem's evaluation count so far
    /// The best point so far, valid during the call only; null where the
    /// caller has none to show.
    const Vector* bestPoint = nullptr;
    /// 0 during the evolution; during the polish, the moves made so far (the
    /// observer hears of every 100th move of a steepest descent and of every
    /// iteration of L-BFGS-B).
    int polishMoves = 0;
};

/// Called once per generation in place of the progress line. Returning true ends
/// the evolution after this generation; the polish still runs. A run of
/// minimise or Solver also calls it during the polish, every 100 moves of a
/// steepest descent and every iteration of L-BFGS-B (each costs a gradient),
/// where returning true ends the polish.
using GenerationObserver = std::function<bool(const GenerationReport&)>;

/// The progress line of a generation: "DE. ITER=   g BESTVALUE=   value\n".
std::string progressLine(int generation, double bestValue);

/// The default population of a problem of `dimension` variables: 10 per variable,
/// at most INT_MAX.
int defaultPopulation(int dimension);

/// Differential evolution with tournament-chosen donors:
///   trial_j = a_j + F (b_j - c_j)   for coordinates that cross over, else x_j,
/// where a, b, c are the winners of three size-4 tournaments over the population
/// and x is the target. A trial strictly better than its target replaces it at
/// once, within the generation. When the population's values span less than 1e-4,
/// or after `maxiters` generations, the best point is polished by steepest descent
/// with an Armijo line search. The result is the lowest value the run evaluated
/// inside the box, and where.
class DeMethod {
public:
    /// NP = 10 x dimension, F = 0.8, CR = 0.9, at most 1000 generations.
    explicit DeMethod(Problem* p);
    /// The method with the settings of minimise's options that it reads: np,
    /// f, cr, maxGenerations, target, spread, polish and updating.
    DeMethod(Problem* p, const Options& options);

    /// Attempts at three distinct tournament winners before the donors are drawn
    /// among the members that can win instead.
    static constexpr int kDonorAttempts = 100;

    /// The whole run: population, generations (one progress line each), polish.
    /// Each Solve starts from an empty population. A run whose evaluations reach
    /// the problem's limit (see setMaxEvaluations) ends there.
    void Solve();
    /// One generation: a trial for every member, in order.
    void Step();
    /// Prints the progress line, or shows the generation to the observer; true
    /// once the run should stop.
    bool Terminated();

    /// Replaces the printed progress line; an empty observer prints it again.
    void setObserver(GenerationObserver o);
    /// Immediate (the default, the method) or Deferred updating.
    void setUpdating(Updating u);
    Updating getUpdating() const;  ///< see setUpdating
    /// The polish's line search: "armijo" (the default), "golden", "fibonacci",
    /// or "none" for no polish at all; other names select Armijo.
    void setLocalSearch(std::string name);
    std::string getLocalSearch() const;  ///< the name of the polish that runs
    void setPolish(Polish p);  ///< the polish, by its enum
    Polish getPolish() const;  ///< the polish that runs
    /// Limits the polish to m moves (see GradientDescent::setMaxMoves); by
    /// default only the evaluation counter bounds it. Takes m > 0; other values
    /// are ignored.
    void setPolishMoves(int m);
    int getPolishMoves() const;  ///< 0: no limit was set
    /// The RMS gradient at which the polish stops (see GradientDescent::setTolerance).
    /// Takes t > 0; other values are ignored.
    void setPolishTolerance(double t);
    double getPolishTolerance() const;  ///< see setPolishTolerance
    /// Converged once the population's values span less than s. Takes s > 0;
    /// other values are ignored.
    void setSpread(double s);
    double getSpread() const;  ///< see setSpread
    /// Converged once the population's values span less than spread + s x
    /// |best value|, the same test whatever the objective's units. Takes a
    /// finite s >= 0 (0, the default: the spread alone); other values are ignored.
    void setSpreadRelative(double s);
    double getSpreadRelative() const;  ///< see setSpreadRelative
    /// The evolution stops once the best value is at or below t. Takes any t
    /// but NaN; by default minus infinity, which no value reaches.
    void setTarget(double t);
    double getTarget() const;  ///< see setTarget
    /// The run, polish included, makes at most m evaluations (every call of the
    /// objective). Takes m > 0; other values are ignored. 0: no budget was set.
    void setMaxEvaluations(long long m);
    long long getMaxEvaluations() const;  ///< see setMaxEvaluations

    /// Generations made by the last Solve.
    int getGenerations() const;
    /// Moves of the last Solve's polish; 0 when it made none.
    int getPolishMovesMade() const;
    /// Why the last Solve's evolution ended.
    StopReason getStopReason() const;

    void setNP(int n);         ///< takes n > 0; other values are ignored
    int getNP() const;  ///< the population size
    void setF(double f);       ///< takes f > 0; other values are ignored
    double getF() const;  ///< the differential weight
    void setCR(double c);      ///< takes 0 < c < 1; other values are ignored
    double getCR() const;  ///< the crossover rate
    void setMaxiters(int m);   ///< takes m > 0; other values are ignored
    int getMaxiters() const;  ///< the generation limit

    Vector getBestx();  ///< the result's point: the lowest value the last Solve evaluated inside the box
    double getBesty();  ///< the result's value; 1e100 before any

    // The steps of a run, for a caller that evaluates the trials itself.
    // Solve is a loop over them; a run driven one evaluation at a time
    // (minimise, Solver) makes the very same steps, in the same order, with
    // the same draws.

    /// Points the method at another problem of the same box: a copy of a run
    /// refers to its own.
    void setProblem(Problem* p);
    /// Keeps an evaluated sample: as the best when it is, and in the population.
    void acceptSample(const Vector& x, double y);
    /// Starts a generation; the number of trials to make, 0 when the
    /// population cannot change.
    int beginGeneration();
    /// Whether a generation's trials depend only on the population as it
    /// began: with Deferred updating.
    bool fixesTrials() const { return updating == Updating::Deferred; }
    /// Member i's trial, into `into`, of one entry per variable: donors,
    /// crossover, the box. Draws, evaluates nothing.
    void makeTrial(int i, Vector& into);
    /// Judges member i's trial, whose value is ft: replacement and best.
    void judgeTrial(int i, const Vector& candidate, double ft);
    /// Whether a trial of value `trialValue` takes the place of a member of
    /// value `memberValue`: a lower value, or a number where the member has NaN.
    static bool replaces(double trialValue, double memberValue);
    /// Ends a generation: deferred replacements take their places. The
    /// evaluations so far and the budget do not change this method.
    void endGeneration(long long evaluations, long long budget);
    const Vector& bestPoint() const { return bestx; }  ///< the best point so far; empty before any value
    double bestValue() const { return besty; }         ///< its value
    /// The lowest and highest value the population holds; the best value so
    /// far for both when it holds none.
    void getBestWorstValues(double& best, double& worst) const;

private:
    void evolve();
    void samplePopulation();
    void evolveMember(int i);
    /// Whether the population's values span less than the spread allows, none of them NaN.
    bool converged(double best, double worst) const;
    void selectDonors(int& r1, int& r2, int& r3);
    void drawDonorsAmongWinners(int& r1, int& r2, int& r3);
    void polish();
    /// Keeps (x, y) as the result when y is lower than the result so far.
    void keepIfLower(const Vector& x, double y);

    Problem* problem;       ///< the objective; not owned
    Collection collection;  ///< the population
    int NP;                 ///< population size
    double F;               ///< differential weight
    double CR;              ///< crossover rate
    int maxiters;           ///< generation limit
    int iter;               ///< generations made so far
    Vector bestx;           ///< best point found
    double besty;           ///< its value
    Vector trial;           ///< the trial point, reused by every member
    std::vector<int> candidates;  ///< members that can win, when tournaments fail to part
    bool canEvolve;         ///< whether the last generation could make trials
    GenerationObserver observer;  ///< shown every generation; none: print the line
    Polish polishKind = Polish::Armijo;  ///< the polish's line search, or none
    int polishMoves = 0;          ///< limit on the polish's moves; 0 for none
    double polishTolerance;       ///< RMS gradient at which the polish stops
    double spread;                ///< converged below this span of values
    double spreadRelative = 0.0;  ///< and this much of the best value's magnitude
    double target;                ///< the evolution stops at or below this value
    long long maxEvaluations = 0; ///< evaluations of a run; 0 for no budget
    int polishMovesMade = 0;      ///< moves of the last polish
    StopReason stopReason = StopReason::GenerationLimit;  ///< why the last evolution ended
    Updating updating = Updating::Immediate;  ///< when improved trials take their places
    std::vector<int> deferredMembers;  ///< Deferred: members replaced at the generation's end, in order
    std::vector<Vector> deferredTrials;  ///< Deferred: their trials, by member
    Vector deferredValues;             ///< Deferred: the trials' values, by member
};

}  // namespace deopt
