// Wall time of the reference problem (7 variables, NP 70, 30 generations, no
// polish) with an objective that sleeps 2 ms: workers 1 against 8 with
// Immediate updating (batch = workers), and Deferred with 8 workers and a
// whole generation per batch. Rounds alternate the configurations; the
// median ratio over the rounds is printed.
//   build/parallel_wall [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "deopt/minimise.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

double seconds(const Options& options)
{
    const auto start = std::chrono::steady_clock::now();
    minimise(
        [](const Vector& x) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return styblinskiTang(x, 7);
        },
        Vector(7, -5.0), Vector(7, 5.0), options);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    Options serial;
    serial.maxGenerations = 30;
    serial.polish = Polish::None;
    Options eight = serial;
    eight.workers = 8;
    Options deferred = eight;
    deferred.updating = Updating::Deferred;
    deferred.batch = 70;
    std::vector<double> immediateRatios, deferredRatios;
    for (int round = 0; round < rounds; ++round) {
        const double one = seconds(serial);
        const double many = seconds(eight);
        const double variant = seconds(deferred);
        std::printf("round %d: workers 1 %.2f s, workers 8 %.2f s, Deferred 8 %.2f s\n", round + 1, one, many, variant);
        immediateRatios.push_back(one / many);
        deferredRatios.push_back(one / variant);
    }
    std::printf("median speed-up: workers 8 %.2fx, Deferred with 8 workers %.2fx\n", median(immediateRatios),
                median(deferredRatios));
}
