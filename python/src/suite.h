#pragma once

#include <optional>

#include <pybind11/pybind11.h>

namespace deopt::python {

// Every problem of the table as a dict: name, title, dimension rule, default
// dimension, and at that dimension the box, the minimum and a minimiser.
pybind11::list problems();

// The runs of an experiment on a problem of the table, by the program's own
// runner: `given` maps deopt.run's keyword arguments to their values as the
// program reads them ("0.5", "armijo", "none"), each read and checked by its
// row of the program's setting table; the others keep the program's
// defaults (with `reference`, the reference experiment's, as --reference
// gives them), the dimension the problem's own. `jobs` worker threads (none:
// one per core) run with the GIL released. Returns a dict per run in seed
// order: seed, x, fun, nfev, njev, nit, polish_moves, status, message, success and
// reached_minimum. Ctrl-C abandons the runs under way and raises
// KeyboardInterrupt.
pybind11::list run(const pybind11::dict& given, std::optional<int> jobs, bool reference);

// The program's default of each keyword argument of deopt.run, as text.
pybind11::dict runDefaults();

}  // namespace deopt::python
