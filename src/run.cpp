#include "run.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "deopt/detail/gradientdescent.h"

namespace deopt::detail {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kPolishReportMoves = 100;  // the observer hears of a polish this often

bool silent(const GenerationReport&) { return false; }
}  // namespace

ToldProblem::ToldProblem(const Vector& lower, const Vector& upper, bool boxed)
    : Problem(static_cast<int>(lower.size()))
{
    // Without a box the margins stay zeros, as for any problem that set none.
    if (boxed) {
        Vector left = lower, right = upper;
        setLeftMargin(left);
        setRightMargin(right);
    }
}

RunState::RunState(const Options& runOptions, const Vector& lowerBounds, const Vector& upperBounds, bool isBoxed,
                   Gradient gradient, long long evaluationLimit)
    : options(runOptions), lower(lowerBounds), upper(upperBounds), boxed(isBoxed),
      analyticGradient(std::move(gradient)), ownLimit(evaluationLimit)
{
    const long long budget = options.maxEvaluations > 0 ? options.maxEvaluations : ownLimit;
    limit = std::min(ownLimit, budget);
}

Run::Run(const Vector& lowerBounds, const Vector& upperBounds, bool isBoxed, const Options& runOptions,
         Gradient gradient, long long evaluationLimit)
    : RunState(runOptions, lowerBounds, upperBounds, isBoxed, std::move(gradient), evaluationLimit),
      problem(lower, upper, boxed), method(&problem), draws(options.seed)
{
    if (options.np > 0)
        method.setNP(options.np);
    configureMethod();
    setObserver(options.observer);
    problem.setRecordingImprovements(true);
    sample();
}

Run::Run(const Run& other)
    : RunState(other), problem(other.problem), method(other.method),
      // A copy carries its own sequence: it must not draw from the thread's.
      draws(other.threadDraws ? threadGenerator : other.draws)
{
    relink(other);
}

Run& Run::operator=(const Run& other)
{
    RunState::operator=(other);
    problem = other.problem;
    method = other.method;
    draws = other.threadDraws ? threadGenerator : other.draws;
    threadDraws = false;
    relink(other);
    return *this;
}

void Run::relink(const Run& other)
{
    method.problem = &problem;
    // The need points into this run's own buffers.
    if (other.needed == &other.point)
        needed = &point;
    else if (other.needed == &other.x)
        needed = &x;
    else if (other.needed == &other.method.trial)
        needed = &method.trial;
    else if (other.stage == Stage::Evolution && other.options.updating == Updating::Deferred)
        needed = &generationTrials[static_cast<size_t>(other.member)];
    else
        needed = nullptr;
}

void Run::configureMethod()
{
    method.setF(options.f);
    method.setCR(options.cr);
    method.setMaxiters(options.maxGenerations);
    method.setTarget(options.target);
    method.setSpread(options.spread);
    method.setPolish(options.polish);
    method.setUpdating(options.updating);
}

void Run::setObserver(GenerationObserver o)
{
    // A run without an observer is silent: the method would print its progress lines.
    observer = o ? std::move(o) : GenerationObserver(silent);
    method.setObserver(observer);
}

template <typename Draw>
void Run::withDraws(Draw draw)
{
    if (threadDraws) {
        draw();
        return;
    }
    // The thread's generator is lent to the run for the draws of one step.
    RandomGenerator& thread = threadGenerator;
    std::swap(thread, draws);
    try {
        draw();
    } catch (...) {
        std::swap(thread, draws);
        throw;
    }
    std::swap(thread, draws);
}

void Run::stopAtLimit()
{
    // The run ends at the evaluation the limit refused: the budget's, or the
    // counter's when that came first.
    limitStop = limit < ownLimit ? StopReason::EvaluationBudget : StopReason::CounterFull;
    stoppedAtLimit = true;
    if (stage == Stage::PolishStart || stage == Stage::Polish)
        polishEnd = PolishEnd::Budget;
    stage = Stage::Done;
}

void Run::take(double value)
{
    // A trial's value, by far the most frequent, first.
    if (stage == Stage::Evolution) {
        // A trial made at the generation's start is judged as the method's own.
        if (needed != &method.trial)
            method.trial = *needed;
        method.judgeTrial(member, problem.recordEvaluation(method.trial, value));
        ++member;
        makeTrial();
        return;
    }
    switch (stage) {
    case Stage::Sampling:
        method.acceptSample(point, problem.recordEvaluation(point, value));
        ++member;
        sample();
        return;
    case Stage::PolishStart:
    case Stage::Polish:
        takePolishValue(value);
        return;
    case Stage::Evolution:
    case Stage::Done:
        break;
    }
    throw std::logic_error("the run has ended: it takes no more values");
}

std::optional<double> Run::guess() const
{
    // What makes the points after the need most likely: a trial no better
    // than its target, an Armijo step that fails, the value already known of
    // the current point. A value that shapes everything after it (the last
    // of a gradient's differences, a bracket's second point, a new sample
    // population) has no good guess.
    switch (stage) {
    case Stage::Sampling:
    case Stage::Evolution:
    case Stage::PolishStart:
        return kInfinity;
    case Stage::Polish:
        break;
    case Stage::Done:
        return std::nullopt;
    }
    switch (want) {
    case Want::ArmijoValue:
    case Want::Move:
        return y;
    case Want::ArmijoTrial:
    case Want::BracketFirst:
        return kInfinity;
    case Want::ArmijoGradient:
    case Want::ArmijoRms:
    case Want::BracketGradient:
    case Want::MoveGradient:
    case Want::MoveRms:
        if (upward || coordinate + 1 < x.size())
            return 0.0;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The evolution, as DeMethod::Solve makes it.

void Run::sample()
{
    if (member == method.NP) {
        startGeneration();
        return;
    }
    if (!roomFor(1))
        return;
    withDraws([this] { point = problem.getSample(); });
    needed = &point;
}

void Run::startGeneration()
{
    stage = Stage::Evolution;
    members = method.beginGeneration();
    member = 0;
    if (options.updating == Updating::Deferred)
        makeGenerationTrials();
    makeTrial();
}

void Run::makeGenerationTrials()
{
    // With Deferred updating no trial of a generation depends on the values of
    // the others, so all are made at its start, in member order: the same
    // draws in the same order as one at a time, and a caller can have every
    // point of the generation without looking ahead.
    generationTrials.resize(static_cast<size_t>(members));
    withDraws([this] {
        for (int m = 0; m < members; ++m)
            generationTrials[static_cast<size_t>(m)] = method.makeTrial(m);
    });
}

void Run::makeTrial()
{
    if (member == members) {
        endGeneration();
        return;
    }
    if (!roomFor(1))
        return;
    if (options.updating == Updating::Deferred) {
        needed = &generationTrials[static_cast<size_t>(member)];
        return;
    }
    withDraws([this] { method.makeTrial(member); });
    needed = &method.trial;
}

int Run::knownNeeds() const
{
    if (stage != Stage::Evolution || options.updating != Updating::Deferred)
        return done() ? 0 : 1;
    const long long room = limit - problem.getObjectiveCalls();
    return static_cast<int>(std::min<long long>(members - member, room));
}

void Run::endGeneration()
{
    method.endGeneration();
    if (method.Terminated())
        startPolish();
    else
        startGeneration();
}

// The polish, as DeMethod::polish makes it with GradientWithLS.

void Run::startPolish()
{
    stage = Stage::PolishStart;
    if (options.polish == Polish::None || method.bestx.empty()) {
        endPolish(PolishEnd::NotRun);
        return;
    }
    problemBestBefore = problem.getBesty();
    // The descent draws and evaluates a start point of its own before being
    // moved to the best point: that draw and evaluation belong to the run.
    if (!roomFor(1))
        return;
    withDraws([this] { point = problem.getSample(); });
    want = Want::StartValue;
    needed = &point;
}

void Run::startMove()
{
    ++moves;
    lastInside = x;
    valueInside = y;
    if (options.polish == Polish::Golden || options.polish == Polish::Fibonacci)
        wantGradient(Want::BracketGradient);
    else
        wantValue(x, Want::ArmijoValue);  // f0 afresh, counted
}

void Run::wantValue(Vector& at, Want then)
{
    if (!roomFor(1))
        return;
    want = then;
    needed = &at;
}

void Run::wantGradient(Want then)
{
    afterGradient = then;
    if (analyticGradient) {
        ++gradientCalls;
        g = analyticGradient(x);
        // Callers read one entry per variable.
        if (g.size() != x.size())
            throw std::invalid_argument("the gradient has " + std::to_string(g.size()) + " entries for " +
                                        std::to_string(x.size()) + " variables");
        gradientDone();
        return;
    }
    // The differences are made all or none.
    if (!roomFor(Differences::kCallsPerVariable * static_cast<long long>(x.size())))
        return;
    g.assign(x.size(), 0.0);
    point = x;
    coordinate = 0;
    upward = true;
    Differences::pair(x, coordinate, boxed ? &lower : nullptr, boxed ? &upper : nullptr, up, down);
    point[coordinate] = up;
    want = then;
    needed = &point;
}

void Run::takeGradientValue(double value)
{
    problem.countObjectiveCall(point, value);
    if (upward) {
        valueUp = value;
        upward = false;
        point[coordinate] = down;
        return;
    }
    g[coordinate] = Differences::quotient(valueUp, value, up, down);
    point[coordinate] = x[coordinate];
    if (++coordinate == x.size()) {
        gradientDone();
        return;
    }
    upward = true;
    Differences::pair(x, coordinate, boxed ? &lower : nullptr, boxed ? &upper : nullptr, up, down);
    point[coordinate] = up;
}

void Run::gradientDone()
{
    switch (afterGradient) {
    case Want::ArmijoGradient:
        // The current point stays put during the search: one direction for every step.
        lineGradient = g;
        wantGradient(Want::ArmijoRms);
        return;
    case Want::ArmijoRms:
        armijo.emplace(f0, rms(g));
        nextArmijoStep();
        return;
    case Want::BracketGradient:
        lineGradient = g;
        bracket.emplace(BracketSteps::kLow * rate, rate * BracketSteps::kHigh, options.polish == Polish::Fibonacci);
        nextBracketStep();
        return;
    case Want::MoveGradient:
        moveAlong();
        return;
    case Want::MoveRms:
        afterMove();
        return;
    default:
        throw std::logic_error("a gradient was taken for no step of the polish");
    }
}

namespace {
// phi's point x - h g.
void linePoint(const Vector& x, const Vector& g, double h, Vector& out)
{
    out = x;
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = out[i] - h * g[i];
}
}  // namespace

bool Run::wantLineValue(double h, Want then)
{
    linePoint(x, lineGradient, h, point);
    // A step outside the box is not evaluated: the caller takes it as +infinity.
    if (boxed && !problem.contains(point))
        return false;
    wantValue(point, then);
    return true;
}

void Run::nextArmijoStep()
{
    while (armijo->next()) {
        if (wantLineValue(armijo->step(), Want::ArmijoTrial))
            return;
        if (armijo->accepts(kInfinity))
            break;
    }
    rate = armijo->step();
    wantGradient(Want::MoveGradient);
}

void Run::nextBracketStep()
{
    while (bracket->open()) {
        if (wantLineValue(bracket->first(), Want::BracketFirst))
            return;
        firstValue = kInfinity;
        if (wantLineValue(bracket->second(), Want::BracketSecond))
            return;
        bracket->narrow(kInfinity, kInfinity);
    }
    // The lower end of the final bracket, not its middle, becomes the rate.
    rate = bracket->low();
    wantGradient(Want::MoveGradient);
}

void Run::takePolishValue(double value)
{
    if (stage == Stage::Polish && want != Want::ArmijoValue && want != Want::ArmijoTrial &&
        want != Want::BracketFirst && want != Want::BracketSecond && want != Want::Move) {
        takeGradientValue(value);
        return;
    }
    const double fx = problem.recordEvaluation(*needed, value);
    switch (want) {
    case Want::StartValue:
        // The descent's own start is replaced by the best point at once.
        stage = Stage::Polish;
        x = method.bestx;
        y = method.besty;
        rate = GradientDescent::kInitialRate;
        moves = 0;
        startMove();
        return;
    case Want::ArmijoValue:
        f0 = fx;
        wantGradient(Want::ArmijoGradient);
        return;
    case Want::ArmijoTrial:
        if (armijo->accepts(fx)) {
            rate = armijo->step();
            wantGradient(Want::MoveGradient);
        } else {
            nextArmijoStep();
        }
        return;
    case Want::BracketFirst:
        firstValue = fx;
        if (wantLineValue(bracket->second(), Want::BracketSecond))
            return;
        bracket->narrow(firstValue, kInfinity);
        nextBracketStep();
        return;
    case Want::BracketSecond:
        bracket->narrow(firstValue, fx);
        nextBracketStep();
        return;
    case Want::Move:
        y = fx;
        wantGradient(Want::MoveRms);
        return;
    default:
        throw std::logic_error("the polish took a value it did not want");
    }
}

void Run::moveAlong()
{
    // x <- x - rate * g
    for (size_t i = 0; i < g.size(); ++i)
        x[i] = x[i] - g[i] * rate;
    // The objective may be undefined or unbounded outside the box: the last
    // point inside is where the descent ends, and the point outside is never
    // evaluated.
    if (boxed && !problem.contains(x)) {
        x.swap(lastInside);
        y = valueInside;
        endPolish(PolishEnd::LeftBox);
        return;
    }
    wantValue(x, Want::Move);
}

void Run::afterMove()
{
    const int maxMoves = options.polishMoves > 0 ? options.polishMoves : 0;
    const PolishEnd end = GradientDescent::endAfterMove(rms(g), options.polishTolerance, x, y,
                                                        problem.getFunctionCalls(), moves, maxMoves);
    if (end != PolishEnd::NotRun) {
        endPolish(end);
        return;
    }
    if (moves % kPolishReportMoves == 0) {
        double best = problem.getBesty(), worst = best;
        if (method.collection.getSize() > 0)
            method.collection.getBestWorstValues(best, worst);
        const Vector bestPoint = problem.getBestx();
        if (observer({method.iter, problem.getBesty(), best, worst,
                                                problem.getFunctionCalls(), &bestPoint, moves})) {
            endPolish(PolishEnd::ObserverStop);
            return;
        }
    }
    startMove();
}

void Run::endPolish(PolishEnd how)
{
    polishEnd = how;
    if (restartDue(how)) {
        restart();
        return;
    }
    stage = Stage::Done;
}

bool Run::restartDue(PolishEnd how) const
{
    // An independent restart, unless the target is reached, every restart
    // asked for has run, or the caller's observer asked to stop.
    if (options.restarts == 0 || (options.restarts > 0 && restarts >= options.restarts))
        return false;
    if (how == PolishEnd::ObserverStop || method.getStopReason() == StopReason::ObserverStop)
        return false;
    return !(problem.hasBestValue() && problem.getBesty() <= options.target);
}

void Run::restart()
{
    ++restarts;
    restartEvaluations.push_back(problem.getObjectiveCalls());
    generationsBefore += method.getGenerations();
    movesBefore += moves;
    // A new population from a seed of its own; the problem's record (counts,
    // best, improvements) and so the budget and the target span every restart.
    const int previous = method.getNP();
    method = DeMethod(&problem);
    configureMethod();
    method.setObserver(observer);
    if (options.ipop)
        method.setNP(previous <= INT_MAX / 2 ? 2 * previous : INT_MAX);
    else if (options.np > 0)
        method.setNP(options.np);
    draws = RandomGenerator(restartSeed(options.seed, restarts));
    if (threadDraws)
        threadGenerator = draws;
    stage = Stage::Sampling;
    member = 0;
    moves = 0;
    polishEnd = PolishEnd::NotRun;
    sample();
}

unsigned restartSeed(unsigned seed, int restart)
{
    // splitmix64 of the run's seed and the restart's number, folded to 32
    // bits; 0, which the generator would take as 1, becomes 1 explicitly.
    uint64_t z = (static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(restart)) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    const auto folded = static_cast<unsigned>(z >> 32);
    return folded == 0 ? 1u : folded;
}

double Run::rms(const Vector& gradient) const
{
    const size_t n = x.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += gradient[i] * gradient[i];
    return std::sqrt(sum / n);
}

Result Run::result() const
{
    Result result;
    // As a report counts it: the lowest value the run evaluated inside the box,
    // line-search trial points and differences of the polish included.
    if (problem.hasBestValue()) {
        result.x = problem.getBestx();
        result.fun = problem.getBesty();
    } else {
        result.x.assign(lower.size(), std::numeric_limits<double>::quiet_NaN());
        result.fun = std::numeric_limits<double>::quiet_NaN();
    }
    result.evaluations = problem.getObjectiveCalls();
    result.gradientEvaluations = gradientCalls;
    result.generations = generationsBefore + method.getGenerations();
    result.polishMoves = movesBefore + moves;
    result.restarts = restarts;
    result.restartEvaluations = restartEvaluations;
    result.polishEnd = polishEnd;
    result.stop = stoppedAtLimit ? limitStop : method.getStopReason();
    result.message = describe(result.stop);
    result.history = problem.getImprovements();
    return result;
}

}  // namespace deopt::detail
