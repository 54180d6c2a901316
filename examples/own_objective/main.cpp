// Minimising a function of your own with deopt: the Beale function
//
//   f(x, y) = (1.5 - x + xy)^2 + (2.25 - x + xy^2)^2 + (2.625 - x + xy^3)^2
//
// on [-4.5, 4.5]^2. Its minimum is f(3, 0.5) = 0, at the end of a long, flat,
// curved valley, so the answer can be checked.
#include <cmath>
#include <cstdio>

#include <deopt/demethod.h>
#include <deopt/functionproblem.h>

int main()
{
    // The objective is any callable taking the point. The box gives the number
    // of variables. No gradient is passed, so the final polish estimates it by
    // central differences; an analytic one would be a fourth argument.
    FunctionProblem beale({-4.5, -4.5}, {4.5, 4.5}, [](const Vector& p) {
        const double x = p[0], y = p[1];
        const double a = 1.5 - x + x * y;
        const double b = 2.25 - x + x * y * y;
        const double c = 2.625 - x + x * y * y * y;
        return a * a + b * b + c * c;
    });

    // Every random choice comes from this seed: the same seed, the same run.
    seedDraws(20);

    DeMethod method(&beale);  // refers to the problem, which must outlive it
    method.setNP(30);         // population size
    method.setF(0.7);         // differential weight
    method.setCR(0.9);        // crossover rate
    method.setMaxiters(500);  // generation limit; the run also ends once the
                              // population's values span less than 1e-4

    // Shown every generation instead of the default progress line. Returning
    // true would end the evolution there; the polish would still run.
    method.setObserver([](const GenerationReport& report) {
        if (report.generation % 5 == 0)
            std::printf("generation %3d: best %.6g, population spread %.3g, %d evaluations\n",
                        report.generation, report.bestValue,
                        report.populationWorst - report.populationBest, report.evaluations);
        return false;
    });

    method.Solve();

    const Vector x = method.getBestx();
    std::printf("minimum found: f(%.6f, %.6f) = %.3g\n", x[0], x[1], method.getBesty());
    std::printf("after %d generations and %d evaluations\n", method.getGenerations(),
                beale.getFunctionCalls());

    // The polish stops once the gradient's RMS is below 1e-3. The valley is so
    // flat that this can leave the point a few thousandths from the minimum.
    const double tolerance = 1e-2;
    const double distance = std::hypot(x[0] - 3.0, x[1] - 0.5);
    if (!(distance <= tolerance)) {  // written so that a NaN fails too
        std::fprintf(stderr, "FAILED: %.3g away from the known minimum (3, 0.5), more than %g\n",
                     distance, tolerance);
        return 1;
    }
    std::printf("within %g of the known minimum (3, 0.5)\n", tolerance);
    return 0;
}
