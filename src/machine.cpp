#include "machine.h"

#include "deopt/functionproblem.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace deopt::detail {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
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

Machine::Machine(const RunSetup& runSetup)
    : setup(runSetup), problem(setup.lower, setup.upper, setup.boxed), draws(setup.options.seed)
{
    // Every front end's run is made here: the start point is checked against its box once.
    setup.options.validateStart(setup.lower, setup.upper, setup.boxed);
    const long long budget = setup.options.maxEvaluations > 0 ? setup.options.maxEvaluations : setup.evaluationLimit;
    limit = std::min(setup.evaluationLimit, budget);
    polishKept = polishShare();
    problem.setRecordingImprovements(true);
}

long long Machine::polishShare() const
{
    // A small budget would otherwise go to the evolution whole, and the
    // polish, which needs far fewer evaluations near a minimum, would never
    // run; a polish without a budget of its own has no share to keep.
    const Options& options = setup.options;
    if (!keepsPolishShare(options))
        return 0;
    return std::min(options.polishMaxEvaluations, (options.maxEvaluations - methodStart) / 2);
}

Machine::Machine(const Machine& other)
    : setup(other.setup), observer(other.observer), limit(other.limit), problem(other.problem),
      // A copy carries its own sequence: it must not draw from the thread's.
      draws(other.threadDraws ? threadGenerator : other.draws), stage(other.stage), point(other.point),
      trial(other.trial), generationTrials(other.generationTrials), fixed(other.fixed), member(other.member),
      members(other.members), population(other.population), polish(other.polish), restarts(other.restarts),
      methodStart(other.methodStart), polishKept(other.polishKept), evolutionSpent(other.evolutionSpent),
      generationsBefore(other.generationsBefore), movesBefore(other.movesBefore),
      gradientCallsBefore(other.gradientCallsBefore), restartEvaluations(other.restartEvaluations),
      limitStop(other.limitStop), stoppedAtLimit(other.stoppedAtLimit)
{
}

Machine& Machine::operator=(const Machine& other)
{
    setup = other.setup;
    observer = other.observer;
    limit = other.limit;
    problem = other.problem;
    draws = other.threadDraws ? threadGenerator : other.draws;
    threadDraws = false;
    stage = other.stage;
    point = other.point;
    trial = other.trial;
    generationTrials = other.generationTrials;
    fixed = other.fixed;
    member = other.member;
    members = other.members;
    population = other.population;
    polish = other.polish;
    restarts = other.restarts;
    methodStart = other.methodStart;
    polishKept = other.polishKept;
    evolutionSpent = other.evolutionSpent;
    generationsBefore = other.generationsBefore;
    movesBefore = other.movesBefore;
    gradientCallsBefore = other.gradientCallsBefore;
    restartEvaluations = other.restartEvaluations;
    limitStop = other.limitStop;
    stoppedAtLimit = other.stoppedAtLimit;
    return *this;
}

void Machine::stopAtLimit()
{
    // The run ends at the evaluation the limit refused: the budget's, or the
    // counter's when that came first.
    limitStop = limit < setup.evaluationLimit ? StopReason::EvaluationBudget : StopReason::CounterFull;
    stoppedAtLimit = true;
    stage = Stage::Done;
}

void Machine::stopAtCallLimit()
{
    limitStop = StopReason::CallLimit;
    stoppedAtLimit = true;
    stage = Stage::Done;
}

int Machine::knownNeeds() const
{
    if (stage != Stage::Evolution || !fixed)
        return done() ? 0 : 1;
    const long long room = limit - problem.getObjectiveCalls();
    return static_cast<int>(std::min<long long>(members - member, room));
}

std::optional<double> Machine::guess() const
{
    // A sample or a trial no better than what is known keeps the points
    // after it most likely.
    switch (stage) {
    case Stage::Sampling:
    case Stage::Evolution:
        return kInfinity;
    case Stage::Polish:
        return polish.guess();
    case Stage::Done:
        break;
    }
    return std::nullopt;
}

void Machine::startPolish(const Vector& bestx, double besty, const GenerationReport& report)
{
    stage = Stage::Polish;
    PolishContext context = polishContext();
    withDraws([&] { polish.start(bestx, besty, report, context); });
    if (polish.done())
        polishEnded();
}

void Machine::takePolishValue(double value)
{
    if (stage != Stage::Polish)
        throw std::logic_error("the run has ended: it takes no more values");
    PolishContext context = polishContext();
    polish.take(value, context);
    if (polish.done())
        polishEnded();
}

void Machine::polishEnded()
{
    if (polish.end() == PolishEnd::Budget) {
        stopAtLimit();
        return;
    }
    // An independent restart, unless the target is reached, every restart
    // asked for has run, or the caller's observer asked to stop.
    const Options& options = setup.options;
    const bool restartDue = options.restarts == -1 || restarts < options.restarts;
    const bool observerStopped =
        polish.end() == PolishEnd::ObserverStop || evolutionStop() == StopReason::ObserverStop;
    const bool targetReached = problem.hasBestValue() && problem.getBesty() <= options.target;
    if (!restartDue || observerStopped || targetReached) {
        stage = Stage::Done;
        return;
    }
    // A new population from a seed of its own; the problem's record (counts,
    // best, improvements) and so the budget and the target span every restart.
    ++restarts;
    restartEvaluations.push_back(problem.getObjectiveCalls());
    methodStart = problem.getObjectiveCalls();
    polishKept = polishShare();
    evolutionSpent = false;
    movesBefore += polish.getMoves();
    gradientCallsBefore += polish.getGradientCalls();
    polish = PolishMachine();
    draws = RandomGenerator(restartSeed(options.seed, restarts));
    if (threadDraws)
        threadGenerator = draws;
    stage = Stage::Sampling;
    member = 0;
    restartMethod();
}

void Machine::fillResult(Result& result) const
{
    // As a report counts it: the lowest value the run evaluated inside the box,
    // line-search trial points and differences of the polish included.
    if (problem.hasBestValue()) {
        result.x = problem.getBestx();
        result.fun = problem.getBesty();
    } else {
        result.x.assign(setup.lower.size(), std::numeric_limits<double>::quiet_NaN());
        result.fun = std::numeric_limits<double>::quiet_NaN();
    }
    result.evaluations = problem.getObjectiveCalls();
    result.gradientEvaluations = gradientCallsBefore + polish.getGradientCalls();
    result.polishMoves = movesBefore + polish.getMoves();
    result.restarts = restarts;
    result.restartEvaluations = restartEvaluations;
    result.polishEnd = polish.end();
    result.history = problem.getImprovements();
}

RunSetup setupOf(Problem& problem, const Options& options)
{
    Gradient gradient;
    const auto* callable = dynamic_cast<const FunctionProblem*>(&problem);
    if (callable == nullptr || callable->hasAnalyticGradient()) {
        gradient = [&problem](const Vector& x) {
            Vector at = x;
            return problem.gradient(at);
        };
    }
    return {problem.lowerBounds(), problem.upperBounds(), problem.hasBox(), options, gradient,
            problem.getEvaluationLimit()};
}

bool keepsPolishShare(const Options& options)
{
    return options.maxEvaluations > 0 && options.polish != Polish::None && options.polishMaxEvaluations > 0;
}

unsigned restartSeed(unsigned seed, int restart)
{
    // splitmix64 of the run's seed and the restart's number, folded to 32
    // bits; 0, which once stood for seed 1, becomes 1 as it always did.
    const uint64_t z = detail::splitmix64(static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(restart));
    const auto folded = static_cast<unsigned>(z >> 32);
    return folded == 0 ? 1u : folded;
}

}  // namespace deopt::detail
