#pragma once

#include <limits>
#include <optional>

#include "deopt/demethod.h"
#include "deopt/detail/linesearch.h"
#include "deopt/minimise.h"

namespace deopt::detail {

/// The problem of a run whose values come from outside: they are recorded
/// (recordEvaluation), so that the method's own bookkeeping (counts, the best
/// point inside the box, improvements, the evaluation limit) serves a run
/// driven one evaluation at a time.
class ToldProblem final : public Problem {
public:
    ToldProblem(const Vector& lower, const Vector& upper, bool boxed);

    /// Never called: the run's values are told.
    double funmin(Vector&) override { return std::numeric_limits<double>::quiet_NaN(); }
    /// Never called: a driven run takes its gradients itself.
    Vector gradient(Vector& x) override { return Vector(x.size(), 0.0); }

    using Problem::countObjectiveCall;
};

/// The seed of restart number `restart` (from 1) of a run of seed `seed`.
unsigned restartSeed(unsigned seed, int restart);

/// What a run holds besides its problem, its method and its draws: values
/// that a copy of the run takes as they are.
struct RunState {
    /// Where a run stands.
    enum class Stage { Sampling, Evolution, PolishStart, Polish, Done };

    // What the polish waits for.
    enum class Want {
        StartValue,      // the descent's random start point, evaluated once
        ArmijoValue,     // f at the current point, afresh for the search
        ArmijoGradient,  // the gradient along which the search looks
        ArmijoRms,       // the gradient again, for the RMS in the decrease test
        ArmijoTrial,     // phi(h) of a trial step
        BracketGradient, // the gradient along which the bracket search looks
        BracketFirst,    // phi at the bracket's lower interior point
        BracketSecond,   // and at its upper one
        MoveGradient,    // the gradient of the move
        Move,            // f at the moved point
        MoveRms,         // the gradient there, for the stopping test
    };

    RunState(const Options& options, const Vector& lower, const Vector& upper, bool boxed, Gradient gradient,
             long long ownLimit);

    Options options;
    Vector lower, upper;
    bool boxed;
    Gradient analyticGradient;      // empty: central differences
    GenerationObserver observer;    // shown every generation and every 100 polish moves
    long long limit;                // objective calls allowed
    long long ownLimit;             // the counter's or the caller's, before the budget
    Stage stage = Stage::Sampling;
    Vector point;                   // a sample or a polish point being asked
    int member = 0;                 // the sample or trial being made
    int members = 0;                // trials of this generation
    std::vector<Vector> generationTrials;  // with Deferred updating, the generation's trials by member
    long long gradientCalls = 0;    // calls of the analytic gradient

    // The polish: a descent from the best point, as GradientWithLS makes it.
    Want want = Want::StartValue;
    Want afterGradient = Want::MoveGradient;
    double problemBestBefore = kNoValue;
    Vector x;                      // the descent's current point
    double y = 0.0;                // its value
    Vector lastInside;             // the point before the move
    double valueInside = 0.0;
    int moves = 0;
    double rate = 0.0;             // the step of the move
    double f0 = 0.0;               // the Armijo search's value at x
    Vector lineGradient;           // the line search's direction
    Vector g;                      // the gradient being taken, or the last one
    std::optional<ArmijoSteps> armijo;
    std::optional<BracketSteps> bracket;
    double firstValue = 0.0;       // phi at the bracket's lower interior point
    size_t coordinate = 0;         // the difference being taken
    bool upward = true;            // its first point, or its second
    double up = 0.0, down = 0.0;   // the two points' coordinate
    double valueUp = 0.0;
    PolishEnd polishEnd = PolishEnd::NotRun;
    int restarts = 0;               // restarts made so far
    int generationsBefore = 0;      // generations of the runs before this restart
    int movesBefore = 0;            // polish moves likewise
    std::vector<long long> restartEvaluations;  // evaluations made before each restart
    StopReason limitStop = StopReason::GenerationLimit;
    bool stoppedAtLimit = false;
};

/// One run of the method as a machine that needs one value at a time: need()
/// is the point whose value it wants next, take() gives it, until done(). It
/// makes exactly the moves of DeMethod::Solve and its polish, through the
/// method's own code, with every evaluation made by its caller; and it can be
/// copied, which lets a caller look ahead at the points it will need.
class Run : private RunState {
public:
    using RunState::Stage;

    /// A run over the box (kept to it when `boxed`) with validated options.
    /// Without a gradient the polish asks for central differences. The run
    /// stops once `evaluationLimit` objective calls are made.
    Run(const Vector& lower, const Vector& upper, bool boxed, const Options& options, Gradient gradient,
        long long evaluationLimit);
    Run(const Run& other);
    /// Becomes a copy of `other`, in this run's memory where it fits: a
    /// caller that looks ahead again and again reuses one copy.
    Run& operator=(const Run& other);

    bool done() const { return stage == Stage::Done; }
    Stage getStage() const { return stage; }
    /// The point whose value the run needs next.
    const Vector& need() const { return *needed; }
    /// The same, for an objective that takes its point by reference, as
    /// Problem::funmin does; the objective must leave it as it is.
    Vector& needToEvaluate() { return *needed; }
    /// Its value: the run moves on to its next need, or to its end.
    void take(double value);
    /// How many of the run's next needs are known whatever the values to come
    /// (need() and those after it, knownNeed(k)): the rest of a generation's
    /// trials with Deferred updating, within the run's limit; otherwise the
    /// need alone, and none once the run is done.
    int knownNeeds() const;
    /// The k-th of them, need() being the 0th.
    const Vector& knownNeed(int k) const
    {
        return k == 0 ? *needed : generationTrials[static_cast<size_t>(member + k)];
    }
    /// A value to suppose for need() when looking ahead without it, or nothing
    /// where no supposition keeps the points after it likely.
    std::optional<double> guess() const;

    /// Runs to the end, each value from value(point), one at a time.
    template <typename Value>
    Result runSerially(Value value)
    {
        while (!done())
            take(value(needToEvaluate()));
        return result();
    }

    /// From now on the run's sequence goes on in the calling thread's
    /// generator, which nothing else draws from until the run ends (minimise
    /// holds it for the whole run), rather than in a generator of its own.
    void useThreadDraws()
    {
        threadGenerator = draws;
        threadDraws = true;
    }
    /// Replaces the observer; a copy that looks ahead must not show anything.
    void setObserver(GenerationObserver observer);

    Result result() const;
    const Options& getOptions() const { return options; }
    const Vector& getLower() const { return lower; }
    const Vector& getUpper() const { return upper; }
    bool isBoxed() const { return boxed; }

private:
    /// Points this copy of `other` at its own problem and buffers.
    void relink(const Run& other);
    template <typename Draw>
    void withDraws(Draw draw);
    /// The method's settings from the options, for the first run and every restart.
    void configureMethod();
    bool restartDue(PolishEnd how) const;
    void restart();
    /// Whether `calls` more objective calls fit in the limit; ends the run when not.
    bool roomFor(long long calls)
    {
        if (problem.getObjectiveCalls() + calls <= limit)
            return true;
        stopAtLimit();
        return false;
    }
    void stopAtLimit();

    void sample();
    void startGeneration();
    void makeTrial();
    void makeGenerationTrials();
    void endGeneration();

    void startPolish();
    void startMove();
    void startLineSearch();
    void nextArmijoStep();
    void nextBracketStep();
    void wantGradient(Want then);
    void takeGradientValue(double value);
    void gradientDone();
    void moveAlong();
    void afterMove();
    void endPolish(PolishEnd how);
    void wantValue(Vector& at, Want then);
    /// Wants phi(h) next unless its point lies outside the box; whether it does.
    bool wantLineValue(double h, Want then);
    void takePolishValue(double value);
    double rms(const Vector& g) const;

    ToldProblem problem;            // the run's bookkeeping
    DeMethod method;                // the population and the evolution
    RandomGenerator draws;          // the run's own sequence, between steps
    bool threadDraws = false;       // see useThreadDraws
    Vector* needed = nullptr;       // the point of the next need
};

}  // namespace deopt::detail
