#pragma once

#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "deopt/minimise.h"
#include "deopt/random.h"
#include "polishmachine.h"
#include "toldproblem.h"

namespace deopt::detail {

/// The seed of restart number `restart` (from 1) of a run of seed `seed`.
unsigned restartSeed(unsigned seed, int restart);

/// Whether a run of `options` keeps a share of its budget for its polish: it
/// has a budget and a polish with a budget of its own. Runs of deopt before
/// 0.7.0 kept none.
bool keepsPolishShare(const Options& options);

/// What a run is made of before its first step: its settings, its box, the
/// gradient of its polish and the objective calls it may make.
struct RunSetup {
    Vector lower, upper;
    bool boxed = true;            // false: a problem without a box
    Options options;              // validated
    Gradient gradient;            // empty: central differences
    long long evaluationLimit;    // the counter's or the caller's, before the budget
};

/// The run of `options` over a problem's box (or without one, when it set
/// none), whose polish takes the problem's gradient (a FunctionProblem
/// without one: central differences) and which makes at most the problem's
/// evaluation limit of calls.
RunSetup setupOf(Problem& problem, const Options& options);

/// One run of a method as a machine that needs one value at a time: need()
/// is the point whose value it wants next, take() gives it, until done(). It
/// samples the first population, drives the method's generations through the
/// steps every method has (src/evolution.h), polishes the best point
/// (PolishMachine) and restarts; every evaluation is made by its caller. It
/// can be copied, which lets a caller look ahead at the points it will need.
///
/// This base holds everything but the method; EvolutionMachine<Method> adds
/// the method, by value. make() builds the machine of the options' method.
class Machine {
public:
    /// Where a run stands.
    enum class Stage { Sampling, Evolution, Polish, Done };

    /// The machine of `setup.options.method`.
    static std::unique_ptr<Machine> make(const RunSetup& setup);
    virtual ~Machine() = default;
    /// A copy that goes on exactly as this run would.
    virtual std::unique_ptr<Machine> clone() const = 0;
    /// Becomes a copy of `other`, a machine of the same method, in this
    /// machine's memory where it fits: a caller that looks ahead again and
    /// again reuses one copy.
    virtual void copyFrom(const Machine& other) = 0;

    bool done() const { return stage == Stage::Done; }
    Stage getStage() const { return stage; }
    /// The point whose value the run needs next.
    const Vector& need() const
    {
        switch (stage) {
        case Stage::Evolution:
            return trialNeeded();
        case Stage::Polish:
            return polish.need();
        default:
            return point;
        }
    }
    /// The same, for an objective that takes its point by reference, as
    /// Problem::funmin does; the objective must leave it as it is.
    Vector& needToEvaluate() { return const_cast<Vector&>(std::as_const(*this).need()); }
    /// Its value: the run moves on to its next need, or to its end.
    virtual void take(double value) = 0;
    /// How many of the run's next needs are known whatever the values to come
    /// (need() and those after it, knownNeed(k)): the rest of a generation's
    /// trials when the method fixes them at its start, within the run's limit;
    /// otherwise the need alone, and none once the run is done.
    int knownNeeds() const;
    /// The k-th of them, need() being the 0th.
    const Vector& knownNeed(int k) const
    {
        return k == 0 ? need() : generationTrials[static_cast<size_t>(member + k)];
    }
    /// A value to suppose for need() when looking ahead without it, or nothing
    /// where no supposition keeps the points after it likely.
    std::optional<double> guess() const;
    /// Ends the run where it stands, with StopReason::CallLimit: its caller
    /// may call the objective no more (Options::maxCalls, which the Solver
    /// counts). Until then the run is the one without the limit.
    void stopAtCallLimit();

    /// Runs to the end, each value from problem.funmin(point), one at a time.
    virtual Result runOn(Problem& problem) = 0;

    /// From now on the run's sequence goes on in the calling thread's
    /// generator, which nothing else draws from until the run ends (minimise
    /// holds it for the whole run), rather than in a generator of its own.
    void useThreadDraws()
    {
        threadGenerator = draws;
        threadDraws = true;
    }
    /// For as long as it lives, the run's sequence goes on in the calling
    /// thread's generator, whose own sequence it gives back at its end: one
    /// lending for the many steps a caller makes in a row, where each step
    /// would lend the generator on its own (two copies of its state a step).
    /// Does nothing for a run that already uses the thread's generator.
    class DrawLease {
    public:
        explicit DrawLease(Machine& leased) : machine(leased.threadDraws ? nullptr : &leased)
        {
            if (machine == nullptr)
                return;
            own = threadGenerator;
            threadGenerator = machine->draws;
            machine->threadDraws = true;
        }
        ~DrawLease()
        {
            if (machine == nullptr)
                return;
            machine->draws = threadGenerator;
            machine->threadDraws = false;
            threadGenerator = own;
        }
        DrawLease(const DrawLease&) = delete;
        DrawLease& operator=(const DrawLease&) = delete;

    private:
        Machine* machine;     // the run, or nullptr where there is nothing to lend
        RandomGenerator own;  // the thread's sequence, given back at the end
    };

    /// Replaces the observer; a copy that looks ahead must not show anything.
    virtual void setObserver(GenerationObserver observer) = 0;

    virtual Result result() const = 0;
    const RunSetup& getSetup() const { return setup; }

protected:
    explicit Machine(const RunSetup& runSetup);
    /// The trial whose value the evolution needs: need() there, without asking the stage.
    const Vector& trialNeeded() const { return fixed ? generationTrials[static_cast<size_t>(member)] : trial; }
    Machine(const Machine& other);
    Machine& operator=(const Machine& other);

    /// Runs `draw` with the run's sequence in the thread's generator.
    template <typename Draw>
    void withDraws(Draw draw)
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
    /// Whether `calls` more objective calls fit in the limit; ends the run when not.
    bool roomFor(long long calls)
    {
        if (problem.getObjectiveCalls() + calls <= limit)
            return true;
        stopAtLimit();
        return false;
    }
    void stopAtLimit();
    /// Starts the polish of the method's best point.
    void startPolish(const Vector& bestx, double besty, const GenerationReport& report);
    void takePolishValue(double value);
    /// After the polish: a restart when one is due (restartMethod), else the end.
    void polishEnded();
    virtual void restartMethod() = 0;
    /// Why the method now running ended its evolution.
    virtual StopReason evolutionStop() const = 0;
    void fillResult(Result& result) const;
    /// The evaluations the polish of the run now starting keeps from its
    /// evolution: with a budget, and a polish with a budget of its own, that
    /// budget, at most half of what is left of the run's; otherwise none.
    long long polishShare() const;
    /// The evaluations the method now running may make: what is left of the
    /// budget less the polish's share; 0 without a budget.
    long long methodBudget() const
    {
        return setup.options.maxEvaluations > 0 ? setup.options.maxEvaluations - methodStart - polishKept : 0;
    }
    PolishContext polishContext() { return {problem, setup.options, setup.gradient, observer, limit}; }

    RunSetup setup;
    GenerationObserver observer;    // shown every generation and during the polish
    long long limit;                // objective calls allowed
    ToldProblem problem;            // the run's bookkeeping
    RandomGenerator draws;          // the run's own sequence, between steps
    bool threadDraws = false;       // see useThreadDraws
    Stage stage = Stage::Sampling;
    Vector point;                   // the sample being asked
    Vector trial;                   // the trial being asked, when the method makes them one at a time
    std::vector<Vector> generationTrials;  // the generation's trials, when the method fixes them at its start
    bool fixed = false;             // whether this generation's trials were made at its start
    int member = 0;                 // the sample or trial being made
    int members = 0;                // trials of this generation
    int population = 0;             // the size of the first population of the method now running
    PolishMachine polish;
    int restarts = 0;               // restarts made so far
    long long methodStart = 0;      // evaluations made before the method now running began
    long long polishKept = 0;       // the polish's share of the budget left when it began (polishShare)
    bool evolutionSpent = false;    // whether its evolution ended on making the rest
    int generationsBefore = 0;      // generations of the runs before this restart
    int movesBefore = 0;            // polish moves likewise
    long long gradientCallsBefore = 0;  // and calls of an analytic gradient
    std::vector<long long> restartEvaluations;  // evaluations made before each restart
    StopReason limitStop = StopReason::GenerationLimit;
    bool stoppedAtLimit = false;
};

/// The machine of one method: the method held by value, driven through its steps.
template <typename Method>
class EvolutionMachine final : public Machine {
public:
    explicit EvolutionMachine(const RunSetup& runSetup)
        : Machine(runSetup), method(&problem, setup.options)
    {
        population = method.getNP();
        setObserver(setup.options.observer);
        sample();
    }
    EvolutionMachine(const EvolutionMachine& other) : Machine(other), method(other.method)
    {
        method.setProblem(&problem);
    }

    std::unique_ptr<Machine> clone() const override { return std::make_unique<EvolutionMachine>(*this); }
    void copyFrom(const Machine& other) override
    {
        const auto& same = static_cast<const EvolutionMachine&>(other);
        Machine::operator=(same);
        method = same.method;
        method.setProblem(&problem);
    }

    void take(double value) override
    {
        // A trial's value, by far the most frequent, first.
        if (stage == Stage::Evolution) {
            const Vector& judged = trialNeeded();
            method.judgeTrial(member, judged, problem.recordEvaluation(judged, value));
            ++member;
            nextTrial();
            return;
        }
        if (stage == Stage::Sampling) {
            method.acceptSample(point, problem.recordEvaluation(point, value));
            ++member;
            sample();
            return;
        }
        takePolishValue(value);
    }

    Result runOn(Problem& objective) override
    {
        // The loop of every serial run, in the method's own machine: its
        // steps are direct calls.
        while (!done())
            take(objective.funmin(needToEvaluate()));
        return result();
    }

    void setObserver(GenerationObserver o) override
    {
        // A run without an observer is silent: the method would print its progress lines.
        observer = o ? std::move(o) : GenerationObserver([](const GenerationReport&) { return false; });
        method.setObserver(observer);
    }

    Result result() const override
    {
        Result result;
        fillResult(result);
        result.generations = generationsBefore + method.getGenerations();
        result.stop = stoppedAtLimit ? limitStop : evolutionStop();
        result.message = describe(result.stop);
        return result;
    }

private:
    void sample()
    {
        if (member == population) {
            // A first population as large as the evolution's share of a
            // small budget leaves the rest to the polish at once.
            if (evolutionMade()) {
                evolutionSpent = true;
                polishBest();
                return;
            }
            startGeneration();
            return;
        }
        if (!roomFor(1))
            return;
        withDraws([this] { point = problem.getSample(); });
        // x0 takes the first member's place after its sample is drawn, as
        // SciPy places it after drawing the population: every other member
        // and every draw after are those of the run without it.
        if (member == 0 && restarts == 0 && !setup.options.x0.empty())
            point = setup.options.x0;
    }

    void startGeneration()
    {
        stage = Stage::Evolution;
        // Any step of a method may draw: each has the run's sequence.
        withDraws([this] { members = method.beginGeneration(); });
        member = 0;
        fixed = method.fixesTrials();
        // Each trial is made into memory of its size.
        trial.resize(setup.lower.size());
        if (fixed) {
            // No trial of such a generation depends on the values of the
            // others, so all are made at its start, in member order: the same
            // draws in the same order as one at a time, and a caller can have
            // every point of the generation without looking ahead.
            generationTrials.resize(static_cast<size_t>(members), trial);
            withDraws([this] {
                for (int m = 0; m < members; ++m)
                    method.makeTrial(m, generationTrials[static_cast<size_t>(m)]);
            });
        }
        nextTrial();
    }

    void nextTrial()
    {
        if (member == members) {
            endGeneration();
            return;
        }
        if (!roomFor(1) || fixed)
            return;
        withDraws([this] { method.makeTrial(member, trial); });
    }

    void endGeneration()
    {
        withDraws([this] { method.endGeneration(problem.getObjectiveCalls() - methodStart, methodBudget()); });
        if (!method.Terminated()) {
            if (!evolutionMade()) {
                startGeneration();
                return;
            }
            evolutionSpent = true;
        }
        polishBest();
    }

    /// Whether the evolution has made what the budget leaves it, a share
    /// being kept for the polish: it then ends at this generation's end.
    bool evolutionMade() const
    {
        return polishKept > 0 && problem.getObjectiveCalls() - methodStart >= methodBudget();
    }

    /// Ends the evolution: the polish of the method's best point.
    void polishBest()
    {
        GenerationReport report{};
        report.generation = method.getGenerations();
        method.getBestWorstValues(report.populationBest, report.populationWorst);
        startPolish(method.bestPoint(), method.bestValue(), report);
    }

    void restartMethod() override
    {
        generationsBefore += method.getGenerations();
        method = Method(&problem, setup.options);
        method.setObserver(observer);
        if (setup.options.ipop) {
            population = population <= INT_MAX / 2 ? 2 * population : INT_MAX;
            method.setNP(population);
        }
        population = method.getNP();
        sample();
    }

    StopReason evolutionStop() const override
    {
        return evolutionSpent ? StopReason::EvolutionBudget : method.getStopReason();
    }

    Method method;
};

}  // namespace deopt::detail
