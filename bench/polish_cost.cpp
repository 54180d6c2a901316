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
// narrow (the two rates trade off against each other).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

struct Row {
    long long evolution = 0, polish = 0;
    double best = 0.0;
};

Row measure(const Objective& f, const Vector& lower, const Vector& upper, Options options, int runs)
{
    Row total;
    for (int seed = 1; seed <= runs; ++seed) {
        options.seed = static_cast<unsigned>(seed);
        Options unpolished = options;
        unpolished.polish = Polish::None;
        const Result evolution = minimise(f, lower, upper, unpolished);
        const Result whole = minimise(f, lower, upper, options);
        total.evolution += evolution.evaluations;
        total.polish += whole.evaluations - evolution.evaluations;
        total.best += whole.fun;
    }
    total.best /= runs;
    return total;
}

void report(const char* problem, const char* polish, const Row& row, int runs)
{
    const double evolution = static_cast<double>(row.evolution) / runs;
    const double polished = static_cast<double>(row.polish) / runs;
    std::printf("| %s | %s | %.0f | %.0f | %.1f %% | %.10g |\n", problem, polish, evolution, polished,
                100.0 * polished / (evolution + polished), row.best);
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

    std::printf("| problem | polish | evolution evaluations | polish evaluations | polish share | mean best value |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Options& options : {referenceOptions(), Options()}) {
        report("rotated Rastrigin 6-D", tokenOf(options.polish),
               measure(rotated, Vector(6, -5.0), Vector(6, 5.0), options, runs), runs);
    }
    for (const Options& options : {referenceOptions(), Options()}) {
        report("kinetics fit", tokenOf(options.polish),
               measure(fit, {0.0, 0.0, 0.0, 0.0}, {5.0, 5.0, 5.0, 5.0}, options, runs), runs);
    }
    return 0;
}
