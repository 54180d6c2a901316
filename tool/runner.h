#pragma once

#include <functional>

#include "experiment.h"

namespace deopt {

// Runs the seeds of an experiment on `jobs` worker threads and hands each
// run's record to `emit` in seed order, so that what is written from the
// records does not depend on the number of threads. A worker takes the next
// seed from a shared queue; finished records wait only for the runs before
// them, and no worker starts a run more than 2 x jobs seeds ahead of the
// next record due, so memory stays bounded by the runs in flight.
//
// The settings are validated before any run starts (std::invalid_argument, as
// ExperimentSettings::validate throws it). `emit` is called on one thread at a
// time. An exception thrown by a run or by `emit` stops the workers and is
// rethrown here once they have ended.
void runInSeedOrder(const ExperimentSettings& settings, int jobs, const std::function<void(RunRecord&)>& emit);

// The number of cores of this machine, at least 1.
int availableCores();

}  // namespace deopt
