#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "experiment.h"

namespace deopt::tool {

// Asks a runner to stop: whoever owns the runs (the program's signal handler,
// the Python module's Ctrl-C poll) requests it, and the runner reads it
// between runs and, when it abandons its runs in flight, between generations.
class StopToken {
public:
    // What a stop does to the runs already under way.
    enum class InFlight {
        finish,   // they finish and are emitted: what is written stays whole
        abandon,  // they end at their next generation and are never emitted
    };

    explicit StopToken(InFlight inFlight = InFlight::finish) : runsInFlight(inFlight) {}

    // Asks to stop for `reason` (a signal's number, say; not 0). The first
    // reason stays. Safe in a signal handler: one store of a lock-free atomic.
    void request(int reason) noexcept
    {
        int none = 0;
        stopReason.compare_exchange_strong(none, reason);
    }
    // The reason given, or 0 while no stop is asked.
    int reason() const noexcept { return stopReason.load(); }
    bool requested() const noexcept { return reason() != 0; }
    InFlight inFlight() const noexcept { return runsInFlight; }

private:
    static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
    std::atomic<int> stopReason{0};  // 0 while no stop is asked
    const InFlight runsInFlight;
};

// Starts a worker thread running `work`; throws std::system_error, as the
// std::thread constructor does, when the system has no thread to give.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;

// Starts a std::thread.
std::thread startThread(std::function<void()> work);

// Runs the seeds of an experiment on `jobs` worker threads and hands each
// run's record to `emit` in seed order, so that what is written from the
// records does not depend on the number of threads. A worker takes the next
// seed from a shared queue; finished records wait only for the runs before
// them, and no worker starts a run more than 2 x jobs seeds ahead of the
// next record due, so memory stays bounded by the runs in flight. No more
// threads start than there are runs, and a worker that `start` cannot start
// is done without: the others share its runs, and the calling thread does them
// all if none started. The records are the same either way.
//
// The settings are validated before any run starts (std::invalid_argument, as
// ExperimentSettings::validate throws it), and so is `jobs`, at least 1.
// `emit` is called on one thread at a time. An exception thrown by a run or by
// `emit` stops the workers and is rethrown here once they have ended.
//
// Once `stop` is requested no further run starts; the runs in flight finish
// and are emitted, or are abandoned, as the token says. Either way the records
// emitted are those of the first seeds, without a gap, and this returns
// normally.
void runInSeedOrder(const ExperimentSettings& settings, int jobs, const std::function<void(RunRecord&)>& emit,
                    const StopToken& stop, const ThreadStart& start = startThread);

// Throws std::bad_alloc, before anything is allocated, when the populations of
// the runs that `jobs` workers hold at once cannot fit in this machine's
// memory: their points alone, NP x n doubles each (`settings` with its
// defaults resolved). A dimension or population beyond memory would otherwise
// be met only as the kernel ends the program.
void checkMemory(const ExperimentSettings& settings, int jobs);

// The number of cores of this machine, at least 1.
int availableCores();

}  // namespace deopt::tool
