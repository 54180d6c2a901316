// What the polish costs a user who pays per evaluation: the reference's Armijo
// polish (no budget of its own) and the defaults' L-BFGS-B (factr 10, at most
// 1000 evaluations) on two problems, over seeds, with the evaluations of the
// evolution and of the polish apart, and the best value each reaches.
//
//   build/polish_cost [runs]
//
// The problems: the rotated Rastrigin of six variables (bbob f15, instance 1)
// and a kinetics fit, the least squares of two exponential decays
// y = a e^(-k t) + b e^(-m t) to twenty noisy points, whose valley is long and
// narrow (the two rates trade off against each other); and Rosenbrock's
// function of four variables, the least squares of six residuals
// 10 (x_i+1 - x_i^2) and 1 - x_i, whose curved valley is the classic trap of
// a steepest descent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "deopt/bbob.h"
#include "deopt/minimise.h"

using namespace deopt;

namespace {

// The kinetics data: y_i = 2 e^(-1.3 t_i) + 0.7 e^(-0.2 t_i) with a fixed
// deterministic noise, t_i = 0.5 i.
struct Kinetics {
    std::vector<double> t, y;
    Kinetics()
    {
        for (int i = 0; i < 20; ++i) {
            const double ti = 0.5 * i;
            t.push_back(ti);
            y.push_back(2.0 * std::exp(-1.3 * ti) + 0.7 * std::exp(-0.2 * ti) + 0.002 * std::sin(7.0 * i));
        }
    }
    double operator()(const Vector& p) const
    {
        double sum = 0.0;
        for (size_t i = 0; i < t.size(); ++i) {
            const double r = p[0] * std::exp(-p[1] * t[i]) + p[2] * std::exp(-p[3] * t[i]) - y[i];
            sum += r * r;
        }
        return sum;
    }
};

// One run of a problem: the evolution's evaluations, the whole run's, and
// the polish's best values with the evaluations at which each was reached.
struct Run {
    long long evolution = 0;
    Result whole;
};

Run measureRun(const Objective& f, const Vector& lower, const Vector& upper, Options options, unsigned seed)
{
    options.seed = seed;
    Options unpolished = options;
    unpolished.polish = Polish::None;
    return {minimise(f, lower, upper, unpolished).evaluations, minimise(f, lower, upper, options)};
}

// The polish's evaluations until the run's best value first reached `value`.
long long polishEvaluationsTo(const Run& run, double value)
{
    for (const Improvement& improvement : run.whole.history) {
        if (improvement.value <= value)
            return std::max(0LL, improvement.evaluation - run.evolution);
    }
    return run.whole.evaluations - run.evolution;  // never: all it made
}

// A row per polish, the reference's Armijo and the defaults' L-BFGS-B, over
// seeds 1 .. runs; the last column: the evaluations L-BFGS-B's polish took to
// reach the value the Armijo polish ended at, as a share of the Armijo
// polish's evaluations, over all runs.
void report(const char* problem, const Objective& f, const Vector& lower, const Vector& upper, int runs)
{
    std::vector<Run> armijo, lbfgsb;
    for (int seed = 1; seed <= runs; ++seed) {
        armijo.push_back(measureRun(f, lower, upper, referenceOptions(), static_cast<unsigned>(seed)));
        lbfgsb.push_back(measureRun(f, lower, upper, Options(), static_cast<unsigned>(seed)));
    }
    long long armijoPolish = 0, toArmijoValue = 0;
    for (size_t k = 0; k < armijo.size(); ++k) {
        armijoPolish += armijo[k].whole.evaluations - armijo[k].evolution;
        toArmijoValue += polishEvaluationsTo(lbfgsb[k], armijo[k].whole.fun);
    }
    char reached[64];
    std::snprintf(reached, sizeof reached, "%.0f (%.1f %%)", static_cast<double>(toArmijoValue) / runs,
                  100.0 * static_cast<double>(toArmijoValue) / static_cast<double>(armijoPolish));
    for (const auto* rows : {&armijo, &lbfgsb}) {
        double evolution = 0, polished = 0, best = 0;
        for (const Run& run : *rows) {
            evolution += static_cast<double>(run.evolution) / runs;
            polished += static_cast<double>(run.whole.evaluations - run.evolution) / runs;
            best += run.whole.fun / runs;
        }
        const bool isLbfgsb = rows == &lbfgsb;
        std::printf("| %s | %s | %.0f | %.0f | %.1f %% | %.10g | %s |\n", problem, isLbfgsb ? "lbfgsb" : "armijo",
                    evolution, polished, 100.0 * polished / (evolution + polished), best, isLbfgsb ? reached : "");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    FunctionProblem rastrigin = bbob::problem(15, 6, 1);
    const double optimum = bbob::optimalValue(15, 6, 1);
    const Objective rotated = [&rastrigin, optimum](const Vector& x) {
        Vector at = x;
        return rastrigin.funmin(at) - optimum;
    };
    const Kinetics kinetics;
    const Objective fit = [&kinetics](const Vector& p) { return kinetics(p); };
    const Objective rosenbrock = [](const Vector& x) {
        double sum = 0.0;
        for (size_t i = 0; i + 1 < x.size(); ++i)
            sum += 100.0 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1.0 - x[i]) * (1.0 - x[i]);
        return sum;
    };

    std::printf("| problem | polish | evolution evaluations | polish evaluations | polish share | mean best value | "
                "L-BFGS-B's polish evaluations to the Armijo polish's value (share of its) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    report("rotated Rastrigin 6-D", rotated, Vector(6, -5.0), Vector(6, 5.0), runs);
    report("kinetics fit", fit, {0.0, 0.0, 0.0, 0.0}, {5.0, 5.0, 5.0, 5.0}, runs);
    report("Rosenbrock 4-D", rosenbrock, Vector(4, -2.0), Vector(4, 2.0), runs);
    return 0;
}
