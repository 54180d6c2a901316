// Micro-benchmarks of the experiment's hot paths (Google Benchmark).
//   build/micro_benchmark
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "deopt/collection.h"
#include "deopt/demethod.h"
#include "deopt/minimise.h"
#include "deopt/random.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

// Sends the progress lines of a setup run to /dev/null, keeping the report on stdout.
class QuietStdout {
public:
    QuietStdout() : saved(dup(STDOUT_FILENO))
    {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved;
};

// Draws in a loop; items are draws.
template <class Draw>
void drawLoop(benchmark::State& state, Draw draw)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(draw());
    state.SetItemsProcessed(state.iterations());
}

// One draw of the C library's rand(), which deopt used before its own
// generator: the same numbers, but each call takes and releases a lock.
void BM_LibcRand(benchmark::State& state)
{
    srand(1);
    drawLoop(state, rand);
}
BENCHMARK(BM_LibcRand);

// One draw of deopt's generator, from the calling thread's instance.
void BM_GeneratorDraw(benchmark::State& state)
{
    seedDraws(1);
    drawLoop(state, drawInteger);
}
BENCHMARK(BM_GeneratorDraw);

void BM_Test2nEvaluation(benchmark::State& state)
{
    seedDraws(1);
    Test2nProblem problem(7);
    Vector x = problem.getSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(problem.statFunmin(x));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Test2nEvaluation);

void BM_Tournament(benchmark::State& state)
{
    seedDraws(1);
    Test2nProblem problem(7);
    Collection population;
    for (int i = 0; i < 70; ++i) {
        Vector x = problem.getSample();
        double y = problem.funmin(x);
        population.addPoint(x, y);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(population.tournament(4));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tournament);

// One generation of n variables and NP = 10 n members, on a population evolved
// by one generation first. Items are trials.
void BM_Step(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    seedDraws(1);
    Test2nProblem problem(n);
    DeMethod method(&problem);
    method.setMaxiters(1);
    {
        QuietStdout quiet;
        method.Solve();
    }
    for (auto _ : state)
        method.Step();
    state.SetItemsProcessed(state.iterations() * method.getNP());
    state.SetComplexityN(n);
}
BENCHMARK(BM_Step)->Arg(7)->Arg(30)->Arg(100)->Complexity(benchmark::oNSquared);

void BM_WholeRunSeed1(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        seedDraws(1);
        Test2nProblem problem(7);
        DeMethod method(&problem);
        method.Solve();
        benchmark::DoNotOptimize(problem.getBesty());
    }
}
BENCHMARK(BM_WholeRunSeed1)->Unit(benchmark::kMillisecond);

// The reference runs (Styblinski-Tang in 7 variables, seeds 1 to 30) through
// DeMethod directly and through minimise: the cost of the one call's
// validation, its generator scope, its silence and its improvement history.
const Vector kReferenceLower(7, -5.0), kReferenceUpper(7, 5.0);

void BM_ReferenceThroughDeMethod(benchmark::State& state)
{
    for (auto _ : state) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
            seedDraws(seed);
            FunctionProblem problem(kReferenceLower, kReferenceUpper, [](const Vector& x) { return styblinskiTang(x, 7); },
                                    [](const Vector& x) { return styblinskiTangGradient(x, 7); });
            DeMethod method(&problem);
            method.setObserver([](const GenerationReport&) { return false; });
            method.Solve();
            benchmark::DoNotOptimize(problem.getBesty());
        }
    }
}
BENCHMARK(BM_ReferenceThroughDeMethod)->Unit(benchmark::kMillisecond);

void BM_ReferenceThroughMinimise(benchmark::State& state)
{
    for (auto _ : state) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
            Options options = referenceOptions();
            options.seed = seed;
            const Result result = minimise([](const Vector& x) { return styblinskiTang(x, 7); },
                                           [](const Vector& x) { return styblinskiTangGradient(x, 7); },
                                           kReferenceLower, kReferenceUpper, options);
            benchmark::DoNotOptimize(result.fun);
        }
    }
}
BENCHMARK(BM_ReferenceThroughMinimise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
