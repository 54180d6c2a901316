#pragma once

#include <pybind11/pybind11.h>

#include "deopt/minimise.h"

namespace deopt::python {

// What deopt.minimize hands over once it has checked the arguments' types:
// the Python callables and the run's settings. The callables are borrowed:
// the caller keeps them alive for the whole run.
struct MinimizeCall {
    pybind11::handle func;      // func(x, *args) -> a number
    pybind11::handle jac;       // jac(x, *args) -> n numbers, or None for central differences
    pybind11::tuple args;       // the extra arguments of func and jac
    pybind11::handle callback;  // callback(x, fun, nit, nfev, population_best, population_worst) -> stop?, or None
    Vector lower;               // the box
    Vector upper;
    Options options;            // the observer is set here, from callback
};

// Runs minimise on the calling thread, holding the GIL throughout, and
// returns the result's fields as a dict: x, fun, nfev, njev, nit, nmoves,
// status, message, success. An exception of func, jac or callback ends the run and leaves
// here as it was raised; Ctrl-C ends it with KeyboardInterrupt.
pybind11::dict minimize(const MinimizeCall& call);

// The value of each StopReason, by the name Python gives it (CONVERGED, ...).
pybind11::dict stopReasons();

// A result's success, as SciPy's differential_evolution means it: the
// evolution converged (or reached its target), rather than running into its
// generation limit or evaluation budget, being stopped by the callback, or
// failing (a population that cannot evolve, a full evaluation counter).
bool succeeded(StopReason stop);

}  // namespace deopt::python
