#pragma once

#include <functional>
#include <thread>

#include "experiment.h"

namespace deopt {

// Runs the seeds of an experiment on `jobs` worker threads and hands each
// run's record to `emit` in seed order, so that what is written from the
// records does not depend on the number of threads. A worker takes the next
// seed from a shared queue; finished records wait only for the runs before
// them, and no worker starts a run more than 2 x jobs seeds ahead of the
// next record due, so memory stays bounded by the runs in flight. No more
// threads start than there are runs.
//
// The settings are validated before any run starts (std::invalid_argument, as
// ExperimentSettings::validate throws it), and so is `jobs`, at least 1.
// `emit` is called on one thread at a time. An exception thrown by a run or by
// `emit` stops the workers and is rethrown here once they have ended.
//
// Once a stop signal has come (see watchStopSignals), no further run starts;
// the runs in flight finish and are emitted, so the records emitted are those
// of the first seeds, without a gap, and this returns normally.
void runInSeedOrder(const ExperimentSettings& settings, int jobs, const std::function<void(RunRecord&)>& emit);

// Starts a worker thread running `work`; throws std::system_error, as the
// std::thread constructor does, when the system has no thread to give.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;

// The same, starting the workers with `start`. A worker that cannot start is
// done without: the others share its runs, and the calling thread does them
// all if none started. The records are the same either way.
void runInSeedOrder(const ExperimentSettings& settings, int jobs, const std::function<void(RunRecord&)>& emit,
                    const ThreadStart& start);

// Throws std::bad_alloc, before anything is allocated, when the populations of
// the runs that `jobs` workers hold at once cannot fit in this machine's
// memory: their points alone, NP x n doubles each (`settings` with its
// defaults resolved). A dimension or population beyond memory would otherwise
// be met only as the kernel ends the program.
void checkMemory(const ExperimentSettings& settings, int jobs);

// The number of cores of this machine, at least 1.
int availableCores();

// From now on SIGINT and SIGTERM ask the runner to stop (see runInSeedOrder)
// rather than end the program; a second one ends it at once, as by default.
void watchStopSignals();

// The signal that asked to stop, or 0 while none has.
int stopSignal();

}  // namespace deopt
