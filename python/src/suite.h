#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "deopt/minimise.h"

namespace deopt::python {

// Every problem of the table as a dict: name, title, dimension rule, default
// dimension, and at that dimension the box, the minimum and a minimiser.
pybind11::list problems();

// The runs of an experiment on a problem of the table, as the program makes
// them: seeds firstSeed .. firstSeed + runs - 1, each from the run's own
// settings alone.
struct Experiment {
    std::string problem;    // a name of the table
    int dimension = 0;      // 0: the problem's default
    int runs = 0;           // at least 1
    unsigned firstSeed = 1;
    int jobs = 1;           // worker threads, at least 1
    double tolerance = 0;   // success: |fun - f*| <= tolerance (1 + |f*|)
    Options options;        // the method's settings; seed and observer are the runner's
};

// Runs the experiment on worker threads with the GIL released and returns a
// dict per run in seed order: seed, x, fun, nfev, njev, nit, status, message,
// success. Ctrl-C abandons the runs under way and raises KeyboardInterrupt.
pybind11::list run(const Experiment& experiment);

}  // namespace deopt::python
