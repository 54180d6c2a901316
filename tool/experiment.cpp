#include "experiment.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "deopt/demethod.h"
#include "deopt/problemtable.h"
#include "deopt/statistics.h"

namespace deopt {

const char* const kTraceHeader = "seed,stage,generation,evaluations,best_value,worst_value,gap\n";

namespace {

const ProblemEntry& entryOf(const ExperimentSettings& settings)
{
    const ProblemEntry* entry = findProblem(settings.problem);
    if (entry == nullptr || !entry->acceptsDimension(settings.dimension))
        throw std::invalid_argument("no problem " + settings.problem + " of dimension " +
                                    std::to_string(settings.dimension));
    return *entry;
}

void configure(DeMethod& method, const ExperimentSettings& settings)
{
    if (settings.np > 0)
        method.setNP(settings.np);
    method.setF(settings.f);
    method.setCR(settings.cr);
    method.setMaxiters(settings.maxGenerations);
    method.setLocalSearch(settings.polish);
    method.setPolishMoves(settings.polishMoves);
}

// A trace row at full precision: seed, stage, generation, evaluations, best, worst, gap.
std::string traceRow(unsigned seed, const char* stage, int generation, int evaluations, double best,
                     const std::string& worst, double gap)
{
    char row[256];
    snprintf(row, sizeof row, "%u,%s,%d,%d,%.17g,%s,%.17g\n", seed, stage, generation, evaluations,
             best, worst.c_str(), gap);
    return row;
}

std::string fullPrecision(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

bool sameMethod(const ExperimentSettings& a, const ExperimentSettings& b)
{
    return a.problem == b.problem && a.dimension == b.dimension && a.np == b.np && a.f == b.f &&
           a.cr == b.cr && a.maxGenerations == b.maxGenerations && a.polish == b.polish &&
           a.polishMoves == b.polishMoves && a.tolerance == b.tolerance;
}

ExperimentSettings resolveDefaults(const ExperimentSettings& settings)
{
    ExperimentSettings resolved = settings;
    if (resolved.np <= 0)
        resolved.np = defaultPopulation(settings.dimension);
    return resolved;
}

double knownMinimum(const ExperimentSettings& settings)
{
    return entryOf(settings).minimum(settings.dimension);
}

RunRecord runOnce(const ExperimentSettings& settings, unsigned seed, RunOutputs outputs)
{
    const auto start = std::chrono::steady_clock::now();
    const ProblemEntry& entry = entryOf(settings);
    const double minimum = entry.minimum(settings.dimension);

    RunRecord record;
    record.seed = seed;
    seedDraws(seed);
    FunctionProblem problem = makeProblem(entry, settings.dimension);
    DeMethod method(&problem);  // refers to the problem, so it goes first
    configure(method, settings);
    method.setObserver([&](const GenerationReport& g) {
        if (outputs.progress)
            record.progress += progressLine(g.generation, g.bestValue);
        if (outputs.trace)
            record.trace += traceRow(seed, "evolution", g.generation, g.evaluations, g.bestValue,
                                     fullPrecision(g.populationWorst), g.bestValue - minimum);
        return false;
    });
    method.Solve();

    // The run's result is the problem's: the lowest value ever evaluated, which
    // a line-search trial point of the polish may hold.
    record.bestValue = problem.getBesty();
    record.bestPoint = problem.getBestx();
    record.evaluations = problem.getFunctionCalls();
    record.generations = method.getGenerations();
    record.success = reachesMinimum(record.bestValue, minimum, settings.tolerance);
    if (outputs.trace)
        record.trace += traceRow(seed, "polish", record.generations, record.evaluations,
                                 record.bestValue, "", record.bestValue - minimum);
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return record;
}

}  // namespace deopt
