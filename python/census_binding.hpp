// The Python module's census of every tree on n vertices, nolone._nolone.census_part: one part
// of it counted by the library's census, without the GIL.
#pragma once

#include <pybind11/pybind11.h>

/// Adds census_part to the module.
void add_census_function(pybind11::module_& module);
