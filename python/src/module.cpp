// The extension module _deopt: the C++ half of the Python package deopt. The
// package checks the arguments' types and fills in defaults; this module
// validates the values with the library's own rules (minimize) or the
// program's setting table (run) and runs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <type_traits>
#include <variant>

#include "arrays.h"
#include "bbob.h"
#include "deopt/optiontable.h"
#include "deopt/version.h"
#include "minimize.h"
#include "names.h"
#include "solver.h"
#include "suite.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace deopt::python {
namespace {

// The run's settings from the keyword arguments of minimize and Optimizer,
// one per row of the option table, checked for their types by the package
// (workers, which is Python's own, is not among them), and batch with what its
// default needs: points_per_round (the workers) and whole_generations (a
// vectorized func takes a generation at once).
Options optionsFrom(const py::dict& given, size_t n)
{
    Options options;
    for (const OptionRow& row : optionTable()) {
        if (!given.contains(row.keyword))
            continue;
        const py::handle value = given[row.keyword];
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(options.*member)>;
                if constexpr (std::is_enum_v<T>)
                    options.*member = named<T>(row.keyword, value.cast<std::string>());
                else
                    options.*member = value.cast<T>();
            },
            row.member);
    }
    // batch None: as many points as there are workers to take them; a whole
    // generation where its trials do not wait for each other's values
    // (Deferred) or the objective takes them at once.
    if (options.batch == 0) {
        const bool wholeGenerations =
            options.updating == Updating::Deferred || given["whole_generations"].cast<bool>();
        const int population = options.np > 0 ? options.np
                                               : firstPopulation(options.method, static_cast<int>(n),
                                                                 options.maxEvaluations);
        options.batch = wholeGenerations ? population : given["points_per_round"].cast<int>();
    }
    return options;
}

// Each setting's value in `options` by its keyword: numbers as numbers, enums by name.
py::dict optionValues(const Options& options)
{
    py::dict shown;
    for (const OptionRow& row : optionTable()) {
        std::visit(
            [&](auto field) {
                using T = std::decay_t<decltype(options.*field)>;
                if constexpr (std::is_enum_v<T>)
                    shown[row.keyword] = row.text(options);
                else
                    shown[row.keyword] = options.*field;
            },
            row.member);
    }
    return shown;
}

// The keyword of every setting, with the methods that read it (none: every method).
py::list optionKeywords()
{
    py::list keywords;
    for (const OptionRow& row : optionTable()) {
        py::list methods;
        for (Method method : row.methods)
            methods.append(tokenOf(method));
        keywords.append(py::dict("keyword"_a = row.keyword, "field"_a = row.field, "methods"_a = methods));
    }
    return keywords;
}

py::dict minimizeWith(py::handle func, py::handle jac, const py::tuple& args, Vector lower, Vector upper,
                      const py::dict& settings, py::handle callback, py::handle evaluate, std::string evaluator)
{
    const Options options = optionsFrom(settings, lower.size());
    MinimizeCall call{func, jac, args, callback, evaluate, std::move(evaluator), std::move(lower), std::move(upper),
                      options};
    return minimize(call);
}

AskTell askTellWith(const Vector& lower, const Vector& upper, const py::dict& settings)
{
    return AskTell(lower, upper, optionsFrom(settings, lower.size()));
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
    m.attr("POLISH_ENDS") = polishEnds();
    m.def("minimize", &minimizeWith, "func"_a, "jac"_a, "args"_a, "lower"_a, "upper"_a, "settings"_a,
          "callback"_a, "evaluate"_a, "evaluator"_a);
    py::class_<AskTell>(m, "Solver")
        .def(py::init(&askTellWith), "lower"_a, "upper"_a, "settings"_a)
        .def("ask", &AskTell::ask)
        .def("tell", &AskTell::tell, "values"_a)
        .def_property_readonly("done", &AskTell::done)
        .def("result", &AskTell::result)
        .def("save", &AskTell::save)
        .def_static("load", &AskTell::load, "document"_a, "n"_a)
        .def("checkpoint", &AskTell::checkpoint)
        .def("append", &AskTell::append, "end"_a)
        .def_static("open", &AskTell::open, "document"_a)
        .def_property_readonly("seed", &AskTell::seed)
        .def_property_readonly("variables", &AskTell::variables);
    m.def("run", &run, "settings"_a, "jobs"_a, "reference"_a);
    m.attr("RUN_DEFAULTS") = runDefaults();
    // minimize's defaults and keywords, and the method's settings as it is
    // defined, from the library's option table.
    m.attr("MINIMIZE_DEFAULTS") = optionValues(deopt::Options());
    m.attr("REFERENCE_OPTIONS") = optionValues(deopt::referenceOptions());
    m.attr("OPTION_KEYWORDS") = optionKeywords();
    m.def("problems", &problems);
    addBbob(m);
}
