#include "arrays.h"

#include <cstring>
#include <string>

// Only this unit uses numpy's C interface, so its table of functions stays
// private to it.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

namespace py = pybind11;

namespace deopt::python {

void importNumpy()
{
    if (_import_array() < 0)
        throw py::error_already_set();
}

py::object toArray(const Vector& x)
{
    // Made through the C interface: a fresh array for every evaluation is
    // the larger part of what an evaluation costs beyond the objective.
    npy_intp size = static_cast<npy_intp>(x.size());
    PyObject* array = PyArray_SimpleNew(1, &size, NPY_DOUBLE);
    if (array == nullptr)
        throw py::error_already_set();
    if (!x.empty())
        std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), x.data(), x.size() * sizeof(double));
    return py::reinterpret_steal<py::object>(array);
}

Vector toVector(py::handle sequence, const char* what, long size)
{
    constexpr int kOneDimension = 1;
    PyObject* array = PyArray_FromAny(sequence.ptr(), PyArray_DescrFromType(NPY_DOUBLE), kOneDimension,
                                      kOneDimension, NPY_ARRAY_CARRAY_RO, nullptr);
    if (array == nullptr) {
        // numpy's own message says what it could not convert; the caller's name goes in front.
        py::error_already_set error;
        throw py::type_error(std::string(what) + ": expected a one-dimensional sequence of numbers (" +
                             error.what() + ")");
    }
    const py::object owner = py::reinterpret_steal<py::object>(array);
    auto* values = reinterpret_cast<PyArrayObject*>(array);
    const npy_intp count = PyArray_SIZE(values);
    if (size >= 0 && count != size)
        throw py::value_error(std::string(what) + ": " + std::to_string(count) + " entries for " +
                              std::to_string(size) + " variables");
    const auto* data = static_cast<const double*>(PyArray_DATA(values));
    return Vector(data, data + count);
}

}  // namespace deopt::python
