#include "minimize.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "arrays.h"
#include "deopt/solver.h"
#include "names.h"

namespace py = pybind11;

namespace deopt::python {

namespace {

// Calls a Python callable as f(x, *args), x a fresh float64 array each time,
// through the vectorcall protocol: no argument tuple is built per call.
class PythonCall {
public:
    PythonCall(py::handle callable, const py::tuple& args) : function(callable.ptr()), slots(kFirstArgument + 1)
    {
        for (py::handle argument : args)
            slots.push_back(argument.ptr());  // borrowed: the tuple outlives the run
    }

    py::object operator()(const Vector& x)
    {
        const py::object point = toArray(x);
        slots[kFirstArgument] = point.ptr();
        // The offset lets the callee use the free slot in front for a bound method's self.
        const size_t count = (slots.size() - kFirstArgument) | PY_VECTORCALL_ARGUMENTS_OFFSET;
        PyObject* result = PyObject_Vectorcall(function, slots.data() + kFirstArgument, count, nullptr);
        if (result == nullptr)
            throw py::error_already_set();
        return py::reinterpret_steal<py::object>(result);
    }

private:
    static constexpr size_t kFirstArgument = 1;  // slot 0 is the callee's to use
    PyObject* function;           // borrowed
    std::vector<PyObject*> slots;  // a free slot, x, then the extra arguments
};

// How a value of func that is not a number is refused, whatever evaluated it.
constexpr const char* kFuncReturned = "func returned ";

// The objective's value as a double. Ctrl-C is looked at after every call:
// a long run spends nearly all its time here.
double valueOf(PythonCall& func, const Vector& x)
{
    const double value = toNumber(func(x), kFuncReturned);
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    return value;
}

// callback(x, fun, nit, nfev, population_best, population_worst, polish_moves): true to stop.
bool shown(py::handle callback, const GenerationReport& report)
{
    const py::object stop = callback(toArray(*report.bestPoint), report.bestValue, report.generation,
                                     report.evaluations, report.populationBest, report.populationWorst,
                                     report.polishMoves);
    const int truth = PyObject_IsTrue(stop.ptr());
    if (truth < 0)
        throw py::error_already_set();
    return truth == 1;
}

// The run in batches, with the GIL released while the method works: Python
// is entered to evaluate each batch, and Ctrl-C looked at after each.
Result inBatches(const MinimizeCall& call, FunctionProblem& problem, const Options& options)
{
    const size_t n = call.lower.size();
    const BatchObjective evaluate = [&call, n](const std::vector<Vector>& points, std::vector<double>& values) {
        const py::gil_scoped_acquire python;
        const py::object given = call.evaluate(toArray(points, n));
        values = toValues(given, call.evaluator, points.size(), kFuncReturned);
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    };
    const py::gil_scoped_release released;
    return Solver(problem, options).run(evaluate, lookingForCtrlC());
}

}  // namespace

std::function<void()> lookingForCtrlC()
{
    // Making a batch of a large population takes long: minutes for a
    // million members, whose samples are each compared with those before.
    // Ctrl-C is looked at every so many points, as taking the GIL costs
    // more than a small population's point.
    constexpr unsigned kPointsBetweenLooks = 64;
    return [points = 0u]() mutable {
        if (++points % kPointsBetweenLooks != 0)
            return;
        const py::gil_scoped_acquire python;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    };
}

namespace {

// A figure in Python: numbers as numbers, the point as an array, the stop as
// its status with its words beside it, as SciPy gives them.
template <class T>
void putFigure(py::dict& fields, const char* key, const T& value)
{
    fields[key] = value;
}
void putFigure(py::dict& fields, const char* key, const Vector& x)
{
    fields[key] = toArray(x);
}
void putFigure(py::dict& fields, const char* key, StopReason stop)
{
    fields[key] = static_cast<int>(stop);
    fields[tool::kPythonMessage] = describe(stop);
    fields[tool::kPythonSuccess] = succeeded(stop);
}
void putFigure(py::dict& fields, const char* key, PolishEnd end)
{
    fields[key] = static_cast<int>(end);
    fields[tool::kPythonPolishMessage] = wordsOf(end).sentence;
}

}  // namespace

pybind11::dict minimize(const MinimizeCall& call)
{
    validate(call.options, call.lower, call.upper);
    PythonCall func(call.func, call.args);
    PythonCall jac(call.jac, call.args);
    const long n = static_cast<long>(call.lower.size());
    // The gradient and the callback take the GIL, which a run in batches releases.
    FunctionProblem::Gradient gradient;
    if (!call.jac.is_none()) {
        gradient = [&jac, n](const Vector& x) {
            const py::gil_scoped_acquire python;
            return toVector(jac(x), "jac", n);
        };
    }

    std::unique_ptr<FunctionProblem> problem;
    try {
        problem = std::make_unique<FunctionProblem>(
            call.lower, call.upper, [&func](const Vector& x) { return valueOf(func, x); }, gradient);
    } catch (const std::invalid_argument& error) {
        throw py::value_error(std::string("bounds: ") + error.what());
    }
    Options options = call.options;
    if (!call.callback.is_none()) {
        options.observer = [&call](const GenerationReport& report) {
            const py::gil_scoped_acquire python;
            return shown(call.callback, report);
        };
    }
    const Result result =
        call.evaluate.is_none() ? minimise(*problem, options) : inBatches(call, *problem, options);
    return resultFields(result, call.lower.size());
}

pybind11::dict resultFields(const Result& result, size_t n)
{
    py::dict fields = recordFields(tool::recordOf(result), n, FiguresOf::minimise);
    fields["unused_nfev"] = result.unusedEvaluations;
    return fields;
}

pybind11::dict recordFields(tool::RunRecord record, size_t n, FiguresOf figures)
{
    // A run none of whose points had a value below 1e100 has no point to give.
    if (record.bestPoint.empty()) {
        record.bestValue = std::numeric_limits<double>::quiet_NaN();
        record.bestPoint = Vector(n, record.bestValue);
    }
    py::dict fields;
    for (const tool::Figure& figure : tool::recordFigures()) {
        if (figure.python != nullptr && (figure.ofMinimise || figures == FiguresOf::experiment))
            std::visit([&](auto member) { putFigure(fields, figure.python, record.*member); }, figure.member);
    }
    return fields;
}

pybind11::dict stopReasons()
{
    py::dict reasons;
    for (const StopReasonWords& words : stopReasonWords())
        reasons[words.name] = static_cast<int>(words.stop);
    return reasons;
}

pybind11::dict polishEnds()
{
    py::dict ends;
    for (const Words<PolishEnd>& words : wordTable<PolishEnd>()) {
        std::string name = words.token;
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ends[name.c_str()] = static_cast<int>(words.value);
    }
    return ends;
}

bool succeeded(StopReason stop)
{
    return wordsOf(stop).success;
}

}  // namespace deopt::python
