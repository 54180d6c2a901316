// The extension module _deopt: the C++ half of the Python package deopt. The
// package checks the arguments' types and fills in defaults; this module
// validates the values with the library's own rules (minimize) or the
// program's setting table (run) and runs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "arrays.h"
#include "deopt/version.h"
#include "minimize.h"
#include "names.h"
#include "suite.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace deopt::python {
namespace {

py::dict minimizeWith(py::handle func, py::handle jac, const py::tuple& args, Vector lower, Vector upper,
                      int np, double mutation, double recombination, int maxiter, long long maxfev,
                      double target, double spread, const std::string& polish, double polishTol,
                      int polishMoves, unsigned seed, py::handle callback)
{
    MinimizeCall call{func, jac, args, callback, std::move(lower), std::move(upper), Options{}};
    Options& options = call.options;
    options.np = np;
    options.f = mutation;
    options.cr = recombination;
    options.maxGenerations = maxiter;
    options.maxEvaluations = maxfev;
    options.target = target;
    options.spread = spread;
    options.polish = polishNamed(polish);
    options.polishTolerance = polishTol;
    options.polishMoves = polishMoves;
    options.seed = seed;
    return minimize(call);
}

}  // namespace
}  // namespace deopt::python

PYBIND11_MODULE(_deopt, m)
{
    using namespace deopt::python;
    importNumpy();
    m.doc() = "deopt's differential evolution; use the package deopt rather than this module.";
    m.attr("__version__") = deopt::kDeoptVersion;
    m.attr("STOP_REASONS") = stopReasons();
    m.def("minimize", &minimizeWith, "func"_a, "jac"_a, "args"_a, "lower"_a, "upper"_a, "np"_a,
          "mutation"_a, "recombination"_a, "maxiter"_a, "maxfev"_a, "target"_a, "spread"_a, "polish"_a,
          "polish_tol"_a, "polish_moves"_a, "seed"_a, "callback"_a);
    m.def("run", &run, "settings"_a, "jobs"_a);
    m.attr("RUN_DEFAULTS") = runDefaults();
    // minimize's defaults, by keyword, from the library's one declaration.
    m.attr("MINIMIZE_DEFAULTS") = py::dict("mutation"_a = deopt::defaults::f, "recombination"_a = deopt::defaults::cr,
                                           "maxiter"_a = deopt::defaults::maxGenerations,
                                           "spread"_a = deopt::defaults::spread,
                                           "polish_tol"_a = deopt::defaults::polishTolerance,
                                           "polish_moves"_a = deopt::defaults::polishMoves);
    m.def("problems", &problems);
}
