// The 30 reference runs (Styblinski-Tang in 7 variables, seeds 1 to 30) in
// process, through DeMethod directly or through minimise, for counting
// instructions of one path at a time:
//   valgrind --tool=callgrind build/reference_paths demethod
//   valgrind --tool=callgrind build/reference_paths minimise
#include <cstdio>
#include <cstring>

#include "deopt/minimise.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "demethod") != 0 && std::strcmp(argv[1], "minimise") != 0)) {
        std::fprintf(stderr, "usage: reference_paths demethod|minimise\n");
        return 2;
    }
    const bool direct = std::strcmp(argv[1], "demethod") == 0;
    const Vector lower(7, -5.0), upper(7, 5.0);
    const auto f = [](const Vector& x) { return styblinskiTang(x, 7); };
    const auto g = [](const Vector& x) { return styblinskiTangGradient(x, 7); };
    double sum = 0.0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        if (direct) {
            seedDraws(seed);
            FunctionProblem problem(lower, upper, f, g);
            DeMethod method(&problem);
            method.setObserver([](const GenerationReport&) { return false; });
            method.Solve();
            sum += problem.getBesty();
        } else {
            Options options = referenceOptions();
            options.seed = seed;
            sum += minimise(f, g, lower, upper, options).fun;
        }
    }
    std::printf("%.10g\n", sum);
}
