// How much of what a batch evaluates ahead the run uses: for every problem of
// the suite (at its default dimension, seeds 1-5, the default method) and
// batches of 2, 4, 8 and 16, the share of evaluated points the run used and
// the mean of used points per batch (per round trip to the evaluator).
//   build/speculation
#include <cstdio>

#include "deopt/problemtable.h"
#include "deopt/solver.h"

using namespace deopt;

int main()
{
    std::printf("| problem | n | batch | points used | used per round trip |\n|---|---|---|---|---|\n");
    for (const ProblemEntry& entry : problemTable()) {
        const int n = entry.defaultDimension;
        for (int batch : {2, 4, 8, 16}) {
            long long used = 0, asked = 0, trips = 0;
            for (unsigned seed = 1; seed <= 5; ++seed) {
                Options options;
                options.seed = seed;
                options.batch = batch;
                Solver solver(entry.lower(n), entry.upper(n), options);
                while (!solver.done()) {
                    const std::vector<Vector>& points = solver.ask();
                    std::vector<double> values;
                    for (const Vector& x : points)
                        values.push_back(entry.objective(x));
                    solver.tell(values);
                    asked += static_cast<long long>(points.size());
                    ++trips;
                }
                const Result r = solver.result();
                used += r.evaluations;
            }
            std::printf("| %s | %d | %d | %.3f | %.2f |\n", entry.name.c_str(), n, batch,
                        static_cast<double>(used) / static_cast<double>(asked),
                        static_cast<double>(used) / static_cast<double>(trips));
        }
    }
}
