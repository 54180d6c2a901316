// Minimising a function of your own with deopt: the Beale function
//
//   f(x, y) = (1.5 - x + xy)^2 + (2.25 - x + xy^2)^2 + (2.625 - x + xy^3)^2
//
// on [-4.5, 4.5]^2. Its minimum is f(3, 0.5) = 0, at the end of a long, flat,
// curved valley, so the answer can be checked.
#include <cmath>
#include <cstdio>

#include <deopt/minimise.h>

int main()
{
    // The objective is any callable taking the point. No gradient is passed,
    // so the final polish estimates it by central differences, whose calls
    // count among the evaluations; an analytic one would be a second callable.
    const deopt::Objective beale = [](const deopt::Vector& p) {
        const double x = p[0], y = p[1];
        const double a = 1.5 - x + x * y;
        const double b = 2.25 - x + x * y * y;
        const double c = 2.625 - x + x * y * y * y;
        return a * a + b * b + c * c;
    };

    deopt::Options options;
    options.np = 30;              // population size
    options.f = 0.7;              // differential weight
    options.maxGenerations = 500; // the run also ends once the population's values span less than 1e-4
    options.seed = 20;            // every random choice follows from it: the same seed, the same run
    // Shown every generation; returning true would end the evolution there
    // (the polish would still run). Without an observer the run is silent.
    options.observer = [](const deopt::GenerationReport& report) {
        if (report.generation % 5 == 0)
            std::printf("generation %3d: best %.6g, population spread %.3g, %d evaluations\n",
                        report.generation, report.bestValue,
                        report.populationWorst - report.populationBest, report.evaluations);
        return false;
    };

    const deopt::Result result = deopt::minimise(beale, {-4.5, -4.5}, {4.5, 4.5}, options);

    std::printf("minimum found: f(%.6f, %.6f) = %.3g\n", result.x[0], result.x[1], result.fun);
    std::printf("after %d generations, %d polish moves and %lld evaluations\n", result.generations,
                result.polishMoves, result.evaluations);
    std::printf("the evolution ended because %s\n", result.message.c_str());

    const double tolerance = 1e-2;
    const double distance = std::hypot(result.x[0] - 3.0, result.x[1] - 0.5);
    if (!(distance <= tolerance)) {  // written so that a NaN fails too
        std::fprintf(stderr, "FAILED: %.3g away from the known minimum (3, 0.5), more than %g\n",
                     distance, tolerance);
        return 1;
    }
    std::printf("within %g of the known minimum (3, 0.5)\n", tolerance);
    return 0;
}
