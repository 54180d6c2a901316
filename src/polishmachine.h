#pragma once

#include <optional>

#include "deopt/demethod.h"
#include "deopt/detail/lbfgsb.h"
#include "deopt/detail/linesearch.h"
#include "deopt/minimise.h"
#include "toldproblem.h"

namespace deopt::detail {

/// What a polish reads of the run it belongs to. It is handed to every call
/// rather than held, so that a copy of a run refers to nothing of the original.
struct PolishContext {
    ToldProblem& problem;                // the run's record, and its box when it has one
    const Options& options;              // the polish, its tolerance and move limit
    const Gradient& gradient;            // empty: central differences
    const GenerationObserver& observer;  // hears of the polish (observerStops)
    long long limit;                     // objective calls the run may make
};

/// The polish of a run as a machine that needs one value at a time, from the
/// evolution's best point: steepest descent, its step found by an Armijo,
/// golden-section or Fibonacci line search, as GradientWithLS makes it; or
/// L-BFGS-B, each of its requests a value and a gradient. Every evaluation is
/// made by the caller; a gradient without an analytic one is the 2n central
/// differences (one-sided at a bound), asked one after the other and known in
/// advance, so a batch can hold them all. need() is the point whose value it
/// wants next, take() gives it, until done(). It holds no pointer: a copy
/// goes on exactly as the original would.
class PolishMachine {
public:
    /// Starts a polish from the evolution's best point. `report` is what the
    /// observer is shown beside the polish's moves (the generations and the
    /// population's values). Draws the descent's own start point, which it
    /// evaluates once before moving to the best point, as the descent does.
    void start(const Vector& bestx, double besty, const GenerationReport& report, PolishContext& c);
    bool done() const { return ended; }
    PolishEnd end() const { return how; }  ///< how it ended; Budget: the run's limit was reached
    /// The point whose value the polish needs next.
    const Vector& need() const { return wantsCurrentPoint() ? x : point; }
    Vector& needToEvaluate() { return wantsCurrentPoint() ? x : point; }
    void take(double value, PolishContext& c);
    /// A value to suppose for need() when looking ahead, or nothing where no
    /// supposition keeps the points after it likely.
    std::optional<double> guess() const;
    int getMoves() const { return moves; }
    long long getGradientCalls() const { return gradientCalls; }

private:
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
        LbfgsbValue,     // f at L-BFGS-B's request
        LbfgsbGradient,  // the gradient there
    };

    bool wantsCurrentPoint() const
    {
        return want == Want::ArmijoValue || want == Want::Move || want == Want::LbfgsbValue;
    }
    static bool isGradient(Want w);
    static bool isBracket(Polish polish) { return polish == Polish::Golden || polish == Polish::Fibonacci; }

    void finish(PolishEnd end);
    /// Whether `calls` more objective calls fit in the run's limit; ends the polish on its budget when not.
    bool roomFor(long long calls, const PolishContext& c);
    void startMove(PolishContext& c);
    void wantValue(Want then, PolishContext& c);
    void wantGradient(Want then, PolishContext& c);
    void takeGradientValue(double value, PolishContext& c);
    /// Asks for the upper point of the current coordinate's difference pair.
    void startDifference(const PolishContext& c);
    void gradientDone(PolishContext& c);
    /// Wants phi(h) next unless its point lies outside the box; whether it does.
    bool wantLineValue(double h, Want then, PolishContext& c);
    void nextArmijoStep(PolishContext& c);
    void nextBracketStep(PolishContext& c);
    void moveAlong(PolishContext& c);
    void afterMove(PolishContext& c);
    /// Shows the observer the polish after a move that it hears of (every
    /// 100th of a steepest descent, every iteration of L-BFGS-B, each of
    /// which costs a gradient); ends the polish and returns true when it asks.
    bool observerStops(PolishContext& c);
    void startLbfgsb(const Vector& bestx, PolishContext& c);
    /// Wants f at L-BFGS-B's next request, or ends the polish with it.
    void nextLbfgsbRequest(PolishContext& c);
    static double rms(const Vector& g);
    /// The gradient below which the polish stops at a point of value `value`:
    /// `absolute` + polishToleranceRelative x |value|.
    static double tolerance(double absolute, double value, const PolishContext& c);

    bool ended = true;
    long long polishLimit = 0;     // the run's objective calls at which the polish's own budget is spent
    PolishEnd how = PolishEnd::NotRun;
    Want want = Want::StartValue;
    Want afterGradient = Want::MoveGradient;
    GenerationReport report{};     // what the observer is shown beside the moves
    Vector point;                  // the start, a line point or a difference point being asked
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
    long long gradientCalls = 0;   // calls of the analytic gradient, over every polish of the run
    bool analytic = false;         // whether the gradient is the caller's rather than differences
    std::optional<Lbfgsb> lbfgsb;  // L-BFGS-B's state, when it polishes
};

}  // namespace deopt::detail
