#include "polishmachine.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "deopt/detail/gradientdescent.h"

namespace deopt::detail {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kReportMoves = 100;  // the observer hears of a steepest descent this often

// phi's point x - h g.
void linePoint(const Vector& x, const Vector& g, double h, Vector& out)
{
    out = x;
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = out[i] - h * g[i];
}
}  // namespace

bool PolishMachine::isGradient(Want w)
{
    switch (w) {
    case Want::LbfgsbGradient:
    case Want::ArmijoGradient:
    case Want::ArmijoRms:
    case Want::BracketGradient:
    case Want::MoveGradient:
    case Want::MoveRms:
        return true;
    default:
        return false;
    }
}

double PolishMachine::rms(const Vector& gradient)
{
    const size_t n = gradient.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += gradient[i] * gradient[i];
    return std::sqrt(sum / n);
}

void PolishMachine::finish(PolishEnd end)
{
    how = end;
    ended = true;
}

bool PolishMachine::roomFor(long long calls, const PolishContext& c)
{
    const long long after = c.problem.getObjectiveCalls() + calls;
    if (after > c.limit)
        finish(PolishEnd::Budget);
    else if (after > polishLimit)
        finish(PolishEnd::PolishBudget);
    return !ended;
}

void PolishMachine::start(const Vector& bestx, double besty, const GenerationReport& shown, PolishContext& c)
{
    ended = false;
    how = PolishEnd::NotRun;
    moves = 0;
    report = shown;
    analytic = static_cast<bool>(c.gradient);
    const long long budget = c.options.polishMaxEvaluations;
    polishLimit = budget > 0 ? c.problem.getObjectiveCalls() + budget : std::numeric_limits<long long>::max();
    if (c.options.polish == Polish::None || bestx.empty()) {
        finish(PolishEnd::NotRun);
        return;
    }
    if (c.options.polish == Polish::Lbfgsb) {
        startLbfgsb(bestx, c);
        return;
    }
    x = bestx;
    y = besty;
    // The descent draws and evaluates a start point of its own before being
    // moved to the best point: that draw and evaluation belong to the run.
    if (!roomFor(1, c))
        return;
    point = c.problem.getSample();
    want = Want::StartValue;
}

void PolishMachine::take(double value, PolishContext& c)
{
    if (isGradient(want)) {
        takeGradientValue(value, c);
        return;
    }
    const double fx = c.problem.recordEvaluation(need(), value);
    switch (want) {
    case Want::StartValue:
        // The descent's own start is replaced by the best point at once.
        rate = GradientDescent::kInitialRate;
        startMove(c);
        return;
    case Want::ArmijoValue:
        f0 = fx;
        wantGradient(Want::ArmijoGradient, c);
        return;
    case Want::ArmijoTrial:
        if (armijo->accepts(fx)) {
            rate = armijo->step();
            wantGradient(Want::MoveGradient, c);
        } else {
            nextArmijoStep(c);
        }
        return;
    case Want::BracketFirst:
        firstValue = fx;
        if (wantLineValue(bracket->second(), Want::BracketSecond, c))
            return;
        bracket->narrow(firstValue, kInfinity);
        nextBracketStep(c);
        return;
    case Want::BracketSecond:
        bracket->narrow(firstValue, fx);
        nextBracketStep(c);
        return;
    case Want::Move:
        y = fx;
        wantGradient(Want::MoveRms, c);
        return;
    case Want::LbfgsbValue:
        y = fx;
        wantGradient(Want::LbfgsbGradient, c);
        return;
    default:
        throw std::logic_error("the polish took a value it did not want");
    }
}

std::optional<double> PolishMachine::guess() const
{
    // What makes the points after the need most likely: an Armijo step that
    // fails, the value already known of the current point, a difference that
    // leaves the gradient's direction as it is. A value that shapes
    // everything after it (the last of a gradient's differences, a bracket's
    // second point) has no good guess.
    switch (want) {
    case Want::StartValue:
    case Want::ArmijoTrial:
    case Want::BracketFirst:
        return kInfinity;
    case Want::ArmijoValue:
    case Want::Move:
        return y;
    case Want::BracketSecond:
        return std::nullopt;
    case Want::LbfgsbValue:
        // Its differences come next whatever it is; an analytic gradient
        // hands the pair to L-BFGS-B at once, whose next request it shapes.
        if (analytic)
            return std::nullopt;
        return 0.0;
    default:
        if (upward || coordinate + 1 < x.size())
            return 0.0;
        return std::nullopt;
    }
}

void PolishMachine::startMove(PolishContext& c)
{
    ++moves;
    lastInside = x;
    valueInside = y;
    if (isBracket(c.options.polish))
        wantGradient(Want::BracketGradient, c);
    else
        wantValue(Want::ArmijoValue, c);  // f0 afresh, counted
}

void PolishMachine::wantValue(Want then, PolishContext& c)
{
    if (roomFor(1, c))
        want = then;
}

void PolishMachine::wantGradient(Want then, PolishContext& c)
{
    afterGradient = then;
    if (c.gradient) {
        ++gradientCalls;
        g = c.gradient(x);
        // Callers read one entry per variable.
        if (g.size() != x.size())
            throw std::invalid_argument("the gradient has " + std::to_string(g.size()) + " entries for " +
                                        std::to_string(x.size()) + " variables");
        gradientDone(c);
        return;
    }
    // The differences are made all or none.
    if (!roomFor(Differences::kCallsPerVariable * static_cast<long long>(x.size()), c))
        return;
    g.assign(x.size(), 0.0);
    point = x;
    coordinate = 0;
    startDifference(c);
    want = then;
}

void PolishMachine::startDifference(const PolishContext& c)
{
    // One-sided at a bound: neither point of the pair leaves the box.
    const bool boxed = c.problem.hasBox();
    Differences::pair(x, coordinate, boxed ? &c.problem.lowerBounds() : nullptr,
                      boxed ? &c.problem.upperBounds() : nullptr, up, down);
    upward = true;
    point[coordinate] = up;
}

void PolishMachine::takeGradientValue(double value, PolishContext& c)
{
    c.problem.countObjectiveCall(point, value);
    if (upward) {
        valueUp = value;
        upward = false;
        point[coordinate] = down;
        return;
    }
    g[coordinate] = Differences::quotient(valueUp, value, up, down);
    point[coordinate] = x[coordinate];
    if (++coordinate == x.size()) {
        gradientDone(c);
        return;
    }
    startDifference(c);
}

void PolishMachine::gradientDone(PolishContext& c)
{
    switch (afterGradient) {
    case Want::ArmijoGradient:
        // The current point stays put during the search: one direction for every step.
        lineGradient = g;
        wantGradient(Want::ArmijoRms, c);
        return;
    case Want::ArmijoRms:
        armijo.emplace(f0, rms(g));
        nextArmijoStep(c);
        return;
    case Want::BracketGradient:
        lineGradient = g;
        bracket.emplace(BracketSteps::kLow * rate, rate * BracketSteps::kHigh, c.options.polish == Polish::Fibonacci);
        nextBracketStep(c);
        return;
    case Want::MoveGradient:
        moveAlong(c);
        return;
    case Want::MoveRms:
        afterMove(c);
        return;
    case Want::LbfgsbGradient: {
        lbfgsb->tell(y, g);
        const int before = moves;
        moves = lbfgsb->iterations();
        if (moves > before && !lbfgsb->done() && observerStops(c))
            return;
        nextLbfgsbRequest(c);
        return;
    }
    default:
        throw std::logic_error("a gradient was taken for no step of the polish");
    }
}

bool PolishMachine::wantLineValue(double h, Want then, PolishContext& c)
{
    linePoint(x, lineGradient, h, point);
    // A step outside the box is not evaluated: the caller takes it as +infinity.
    if (c.problem.hasBox() && !c.problem.contains(point))
        return false;
    wantValue(then, c);
    return true;
}

void PolishMachine::nextArmijoStep(PolishContext& c)
{
    while (armijo->next()) {
        if (wantLineValue(armijo->step(), Want::ArmijoTrial, c))
            return;
        if (armijo->accepts(kInfinity))
            break;
    }
    rate = armijo->step();
    wantGradient(Want::MoveGradient, c);
}

void PolishMachine::nextBracketStep(PolishContext& c)
{
    while (bracket->open()) {
        if (wantLineValue(bracket->first(), Want::BracketFirst, c))
            return;
        firstValue = kInfinity;
        if (wantLineValue(bracket->second(), Want::BracketSecond, c))
            return;
        bracket->narrow(kInfinity, kInfinity);
    }
    // The lower end of the final bracket, not its middle, becomes the rate.
    rate = bracket->low();
    wantGradient(Want::MoveGradient, c);
}

void PolishMachine::moveAlong(PolishContext& c)
{
    // x <- x - rate * g
    for (size_t i = 0; i < g.size(); ++i)
        x[i] = x[i] - g[i] * rate;
    // The objective may be undefined or unbounded outside the box: the last
    // point inside is where the descent ends, and the point outside is never
    // evaluated.
    if (c.problem.hasBox() && !c.problem.contains(x)) {
        x.swap(lastInside);
        y = valueInside;
        finish(PolishEnd::LeftBox);
        return;
    }
    wantValue(Want::Move, c);
}

void PolishMachine::afterMove(PolishContext& c)
{
    const PolishEnd end = GradientDescent::endAfterMove(rms(g), tolerance(c.options.polishTolerance, y, c), x, y,
                                                        c.problem.getFunctionCalls(), moves, c.options.polishMoves);
    if (end != PolishEnd::NotRun) {
        finish(end);
        return;
    }
    if (moves % kReportMoves == 0 && observerStops(c))
        return;
    startMove(c);
}

bool PolishMachine::observerStops(PolishContext& c)
{
    const Vector bestPoint = c.problem.getBestx();
    GenerationReport shown = report;
    shown.bestValue = c.problem.getBesty();
    shown.evaluations = c.problem.getFunctionCalls();
    shown.bestPoint = &bestPoint;
    shown.polishMoves = moves;
    if (!c.observer(shown))
        return false;
    finish(PolishEnd::ObserverStop);
    return true;
}

double PolishMachine::tolerance(double absolute, double value, const PolishContext& c)
{
    // A gradient is in the objective's units (per unit of x): the relative
    // part scales with them, as the relative spread does, so that the same
    // fit in other units stops at the same point. Without it the threshold is
    // the absolute one exactly, whatever the value (0 x inf would be NaN).
    const double relative = c.options.polishToleranceRelative;
    return relative > 0 ? absolute + relative * std::fabs(value) : absolute;
}

void PolishMachine::startLbfgsb(const Vector& bestx, PolishContext& c)
{
    // Without a box L-BFGS-B runs unbounded; with one it never asks outside it.
    // Its pgtol gets the relative part too: L-BFGS-B would otherwise stop at a
    // gradient that is small only in the objective's units.
    const bool boxed = c.problem.hasBox();
    lbfgsb.emplace(bestx, boxed ? c.problem.lowerBounds() : Vector(), boxed ? c.problem.upperBounds() : Vector(),
                   c.options.lbfgsbFactr, c.options.lbfgsbPgtol, c.options.lbfgsbMemory,
                   c.options.polishToleranceRelative);
    nextLbfgsbRequest(c);
}

namespace {
// How an L-BFGS-B run's end reads as a polish's.
PolishEnd polishEndOf(LbfgsbEnd end)
{
    switch (end) {
    case LbfgsbEnd::ConvergedFactr:
    case LbfgsbEnd::ConvergedPgtol:
        return PolishEnd::Converged;
    default:
        // A failed line search, a NaN or a refusal: it can go no further.
        return PolishEnd::Stalled;
    }
}
}  // namespace

void PolishMachine::nextLbfgsbRequest(PolishContext& c)
{
    if (lbfgsb->done()) {
        finish(polishEndOf(lbfgsb->end()));
        return;
    }
    if (moves >= c.options.polishMoves) {
        finish(PolishEnd::MoveLimit);
        return;
    }
    x = lbfgsb->point();
    wantValue(Want::LbfgsbValue, c);
}

}  // namespace deopt::detail
