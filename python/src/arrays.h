#pragma once

#include <pybind11/pybind11.h>

#include "deopt/common.h"

namespace deopt::python {

// Loads numpy's C interface; once, when the module is imported.
void importNumpy();

// A new one-dimensional float64 array holding a copy of x.
pybind11::object toArray(const Vector& x);

// The entries of a one-dimensional sequence of numbers; throws ValueError or
// TypeError naming `what` when it is not one of `size` entries (any size
// when `size` is negative).
Vector toVector(pybind11::handle sequence, const char* what, long size = -1);

}  // namespace deopt::python
