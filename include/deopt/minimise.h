#pragma once

#include <limits>
#include <string>
#include <vector>

#include "defaults.h"
#include "demethod.h"
#include "functionproblem.h"
#include "method.h"

namespace deopt {

/// The objective of a function of your own: f(x) for a point of the box.
using Objective = FunctionProblem::Objective;
/// Its gradient, of one entry per variable.
using Gradient = FunctionProblem::Gradient;

/// The settings of one run of minimise. The defaults (defaults.h): 10 members
/// per variable, F = 0.8, CR = 0.9, at most 1000 generations, convergence once
/// the values span less than 1e-4, and an L-BFGS-B polish of at most 1000
/// evaluations that stops at machine precision (factr 10) or a projected
/// gradient of 1e-5. The method as it is defined polishes by steepest descent
/// instead: referenceOptions().
struct Options {
    Method method = Method::Tournament;  ///< the method of evolution (see Method)
    /// Population size (the first one, for a method that shrinks it), >= 3
    /// (>= 4 for a shrinking method); 0: the method's own, 10 per variable for
    /// Tournament.
    int np = 0;
    double f = defaults::f;              ///< differential weight, > 0
    double cr = defaults::cr;            ///< crossover rate, 0 < cr < 1
    int maxGenerations = defaults::maxGenerations;  ///< generation limit, >= 1
    /// 0: no budget; else the whole run, polish included, stops there. A
    /// polish with a budget of its own keeps it (at most half of what a run
    /// has left) from the evolution, which ends once it has made the rest
    /// (StopReason::EvolutionBudget) and plans over the rest.
    long long maxEvaluations = 0;
    /// The most calls of the objective, >= 0; 0: no limit. Calls are the
    /// run's evaluations and the points evaluated ahead in a batch that the
    /// run did not use (Result::unusedEvaluations), so with batches they may
    /// pass maxEvaluations; no point is asked beyond this limit. Where it
    /// ends a run, the stop is StopReason::CallLimit and the result is the
    /// run without it after its first Result::evaluations evaluations.
    long long maxCalls = 0;
    double target = -std::numeric_limits<double>::infinity();  ///< the evolution stops once the best value is <= target
    double spread = defaults::spread;    ///< converged when the population's values span less, > 0
    /// Converged when they span less than spread + spreadRelative x |best
    /// value|: a test with the same meaning in any units of the objective
    /// (with a small spread), >= 0; 0: the spread alone.
    double spreadRelative = 0.0;
    Polish polish = Polish::Lbfgsb;      ///< the polish: L-BFGS-B, steepest descent by a line search, or none
    double polishTolerance = defaults::polishTolerance;  ///< RMS gradient at which the polish stops, > 0
    /// The polish stops once its gradient is below polishTolerance +
    /// polishToleranceRelative x |f| (L-BFGS-B: its largest projected entry
    /// below lbfgsbPgtol + polishToleranceRelative x |f|), at the current
    /// point's value f: a stop with the same meaning in any units of the
    /// objective (with small absolute tolerances), >= 0; 0: the absolute ones alone.
    double polishToleranceRelative = 0.0;
    int polishMoves = defaults::polishMoves;  ///< the polish stops after this many moves, >= 1
    /// Evaluations each polish may make, its differences included, >= 0; 0:
    /// no budget of its own. With restarts, each polish has it afresh. With
    /// maxEvaluations, it is kept from the evolution (see there).
    long long polishMaxEvaluations = defaults::polishMaxEvaluations;
    int lbfgsbMemory = 10;        ///< L-BFGS-B: the corrections its model keeps (SciPy's m), >= 1
    /// L-BFGS-B stops once f falls by no more than lbfgsbFactr x machine
    /// epsilon, relative to max(|f|, 1), in an iteration (SciPy's factr), >= 0.
    double lbfgsbFactr = defaults::lbfgsbFactr;
    /// L-BFGS-B stops once the largest entry of the projected gradient is at
    /// most this (SciPy's pgtol), >= 0.
    double lbfgsbPgtol = 1e-5;
    unsigned seed = defaults::seed;      ///< every draw of the run follows from it; any value, 0 included
    GenerationObserver observer;         ///< shown every generation; none: the run is silent
    /// Threads that evaluate a batch's points at once, >= 1. The objective must
    /// then be safe to call from several threads at a time. minimise throws
    /// std::runtime_error when the system cannot start them all.
    int workers = 1;
    /// The most points evaluated together, >= 0; 0: as many as the workers.
    /// With Immediate updating the result does not depend on it.
    int batch = 0;
    Updating updating = Updating::Immediate;  ///< Deferred: the variant (see Updating)
    /// Independent restarts after the first run, each from a new population
    /// of a seed of its own (a fixed function of seed and the restart's
    /// number), while the target is not reached and the budget lasts; -1:
    /// until then, which needs a target or a budget. The budget, the target,
    /// the evaluation count and the history span every restart.
    int restarts = 0;
    bool ipop = false;  ///< each restart doubles the population, as in IPOP
    /// Slots of the success-history memory (L-SHADE, jSO, L-SRTDE), >= 0;
    /// 0: the method's own (6, 5 and 5).
    int historySize = 0;
    /// The share of the best members a current-to-pbest trial's pbest is drawn
    /// from (L-SHADE; jSO's at the start, halved by the budget's end), 0 < pBest <= 1;
    /// 0: the method's own (0.11, 0.25).
    double pBest = 0.0;
    /// The archive of replaced parents holds archiveRate x NP points (L-SHADE,
    /// jSO), a finite number > 0; 0: the method's own (2.6, 1).
    double archiveRate = 0.0;
    /// A point to start from, SciPy's x0: it takes the place of the first
    /// member of the first population, whose sample is drawn all the same,
    /// so every other member and every later draw are the run's without it;
    /// its value counts as an evaluation like any member's. Restarts sample
    /// their populations whole. One finite coordinate per variable, within
    /// the box; empty: none.
    Vector x0;

    /// The most points an ask of the run evaluates together: batch, or as
    /// many as the workers when batch is 0.
    int batchSize() const { return batch > 0 ? batch : workers; }

    /// Throws std::invalid_argument naming the field, its value and what is
    /// accepted, for the first setting that its rule (optionRules) refuses:
    /// "Options::cr = 1: accepted: 0 < cr < 1".
    void validate() const;
    /// Throws std::invalid_argument as validate does when x0 is given and is
    /// not a point of the box [lower, upper] (of any point of that many
    /// variables when `boxed` is false): "Options::x0 = 7,0: accepted: a
    /// point of the box; coordinate 0, 7, lies outside [-5, 5]".
    void validateStart(const Vector& lower, const Vector& upper, bool boxed = true) const;
};

/// The method as it is defined: Options' defaults with a steepest-descent
/// polish by an Armijo line search of at most 10,000 moves and no budget of
/// its own (and L-BFGS-B's factr at SciPy's 1e7, were it chosen). These are
/// the settings of the program's reference experiment, whose output is
/// pinned byte for byte, and the values that files and checkpoints which do
/// not name a setting were written with.
Options referenceOptions();

/// One rule of Options::validate: the field it checks, whether the field's
/// value in an Options is accepted, and what is, in words. Front ends that
/// take the settings under names of their own check them with these rules,
/// so that each rule stands once.
struct OptionRule {
    const char* field;                             ///< the member of Options, e.g. "cr"
    bool (*accepts)(const Options& options);       ///< whether its value in `options` is accepted
    const char* accepted;                          ///< what is accepted, e.g. "0 < cr < 1"
    std::string (*value)(const Options& options);  ///< its value in `options`, as messages show it
};

/// Every rule, in the order validate applies them. A field may have several:
/// restarts = -1 is a value in range that needs a target or a budget.
const std::vector<OptionRule>& optionRules();

/// What a run of minimise leaves behind. When no point the run evaluated had
/// a value (every value NaN), fun is NaN and x holds NaN: std::isnan(fun) tells.
struct Result {
    Vector x;                          ///< where the lowest value was evaluated
    double fun;                        ///< the lowest value evaluated inside the box, however large
    long long evaluations;             ///< every call of the objective, central differences included
    long long gradientEvaluations;     ///< calls of an analytic gradient
    int generations;                   ///< generations of the evolution, of every restart together
    int polishMoves;                   ///< moves of the polish, likewise
    PolishEnd polishEnd;               ///< how the polish ended
    StopReason stop;                   ///< why the (last) evolution ended
    std::string message;               ///< the same, in words
    std::vector<Improvement> history;  ///< every improvement of the best value, in the order made
    long long unusedEvaluations = 0;   ///< values evaluated ahead in a batch that the run did not use
    int restarts = 0;                  ///< restarts that ran (Options::restarts)
    /// The evaluations made before each restart began, in order: restart k's
    /// first evaluation is number restartEvaluations[k - 1] + 1.
    std::vector<long long> restartEvaluations;
};

/// Minimises f over the box [lower, upper] by differential evolution and a
/// polish. Without a gradient the polish uses central differences, whose calls
/// of f are counted among the evaluations. Validates the options first
/// (std::invalid_argument), and throws the same for a box that is not one:
/// bounds of different lengths or of no variable, reversed, NaN or infinite. Prints nothing
/// unless the observer does. Never calls f outside the box. The result depends on f and the options alone,
/// whatever thread it runs on and whatever runs on the same thread before,
/// between or inside its evaluations. An exception thrown by f, the gradient
/// or the observer ends the run and leaves minimise unchanged.
Result minimise(Objective f, const Vector& lower, const Vector& upper, const Options& options = {});
/// The same, with an analytic gradient.
Result minimise(Objective f, Gradient g, const Vector& lower, const Vector& upper,
                const Options& options = {});
/// The same, with the objective given whole batches of points, as Options::batch
/// and Options::workers make them: for a GPU, MPI or a job queue of the caller's.
/// Throws std::invalid_argument when it gives other than one value per point.
Result minimise(std::function<void(const std::vector<Vector>&, std::vector<double>&)> f, const Vector& lower,
                const Vector& upper, const Options& options = {});
/// Minimises a problem of your own class over its box (or without one, when
/// it set none) with its own gradient; a FunctionProblem without one takes
/// central differences. The result is the run's record; the problem's own
/// bookkeeping (its counts and best point) is left as it was, and its
/// evaluation limit bounds the run as a budget does. A problem of no
/// variables is refused (std::invalid_argument).
Result minimise(Problem& p, const Options& options = {});

/// Why a run stopped, in words: "the population's values span less than the spread", ...
std::string describe(StopReason stop);

}  // namespace deopt
