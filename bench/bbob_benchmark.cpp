// Nanoseconds per call of each BBOB function (Google Benchmark).
//   build/bbob_benchmark
// Each benchmark evaluates instance 1 of one function at one size, cycling
// through 64 points drawn uniformly from the box, so that no branch or cache
// state is tuned to a single point.
#include <benchmark/benchmark.h>

#include <vector>

#include "deopt/bbob.h"
#include "deopt/random.h"

using namespace deopt;

namespace {

constexpr int kPoints = 64;

void BM_Bbob(benchmark::State& state)
{
    const int function = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    FunctionProblem problem = bbob::problem(function, n, 1);
    seedDraws(1);
    std::vector<Vector> points;
    for (int p = 0; p < kPoints; ++p)
        points.push_back(problem.getSample());
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(problem.funmin(points[next]));
        next = (next + 1) % kPoints;
    }
    state.SetItemsProcessed(state.iterations());
}

void AllFunctions(benchmark::internal::Benchmark* b)
{
    for (int n : {2, 10, 40})
        for (int f = 1; f <= bbob::kFunctions; ++f)
            b->Args({f, n});
}
BENCHMARK(BM_Bbob)->Apply(AllFunctions);

}  // namespace

BENCHMARK_MAIN();
