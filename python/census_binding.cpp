// The Python module's census_part: one part of the census of every tree on n vertices, counted by
// the library's census without the GIL, stopped by Ctrl-C, its sums as exact Python ints. Costs
// what the census costs, but for a Python callable told each tree, which takes the GIL and makes
// two lists of ints for each (about a microsecond a tree more, and the callable's own time).
#include "census_binding.hpp"

#include <Python.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"

namespace py = pybind11;

namespace {

/// The first Python exception raised while the census runs, out of the interpreter until the
/// census has ended and it is raised again. Its owner lives where the GIL is held.
class HeldError {
 public:
  /// Takes the exception set in the interpreter, or drops it when one is already held. Called
  /// with the GIL.
  void take() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    py::object owned_type = py::reinterpret_steal<py::object>(type);
    py::object owned_value = py::reinterpret_steal<py::object>(value);
    py::object owned_traceback = py::reinterpret_steal<py::object>(traceback);
    if (!held()) {
      type_ = std::move(owned_type);
      value_ = std::move(owned_value);
      traceback_ = std::move(owned_traceback);
    }
  }

  bool held() const { return static_cast<bool>(type_); }

  /// Raises the exception held. Called with the GIL.
  [[noreturn]] void raise_again() {
    PyErr_Restore(type_.release().ptr(), value_.release().ptr(), traceback_.release().ptr());
    throw py::error_already_set();
  }

 private:
  py::object type_;
  py::object value_;
  py::object traceback_;
};

/// Thrown out of the census by the callable told each tree when it raised; the exception is in
/// the HeldError.
struct RaisedInPython {};

/// `value` as a Python int, or the Python error thrown.
py::object to_int(std::uint64_t value) {
  PyObject* const number = PyLong_FromUnsignedLongLong(value);
  if (number == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(number);
}

/// A list of Python ints from `values`.
template <typename Number>
py::list to_list(std::span<const Number> values) {
  py::list list(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                    to_int(static_cast<std::uint64_t>(values[i])).release().ptr());
  }
  return list;
}

/// The sums of a summary, decimal numbers, as Python ints.
py::list sums_to_list(const std::vector<std::string>& sums) {
  py::list list(sums.size());
  for (std::size_t k = 0; k < sums.size(); ++k) {
    PyObject* const number = PyLong_FromString(sums[k].c_str(), nullptr, 10);
    if (number == nullptr) {
      throw py::error_already_set();
    }
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(k), number);
  }
  return list;
}

py::list trees_to_list(const std::vector<std::vector<int>>& trees) {
  py::list list(trees.size());
  for (std::size_t i = 0; i < trees.size(); ++i) {
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), to_list(std::span<const int>(trees[i])).release().ptr());
  }
  return list;
}

/// A callable argument: null for None.
/// @throws TypeError naming the argument when it is neither callable nor None
PyObject* callable_argument(const py::object& argument, const char* name) {
  if (argument.is_none()) {
    return nullptr;
  }
  if (PyCallable_Check(argument.ptr()) == 0) {
    PyErr_Format(PyExc_TypeError, "%s must be callable or None, not %s", name, Py_TYPE(argument.ptr())->tp_name);
    throw py::error_already_set();
  }
  return argument.ptr();
}

/// Counts one part of the census (see CENSUS_PART_DOC) and returns its summary as a dict.
py::dict census_part(int n, int part, int parts, std::optional<int> max_degree, std::optional<int> min_diameter,
                     std::optional<int> max_diameter, std::size_t keep, std::optional<std::string> kinds_file,
                     std::optional<std::uint32_t> modulus, const py::object& each_tree, const py::object& progress) {
  PyObject* const tell_tree = callable_argument(each_tree, "each_tree");
  PyObject* const tell_progress = callable_argument(progress, "progress");
  nolone::CensusOptions options;
  options.n = n;
  options.part = part;
  options.parts = parts;
  options.max_degree = max_degree;
  options.min_diameter = min_diameter;
  options.max_diameter = max_diameter;
  options.keep = keep;
  options.kinds_file = kinds_file.value_or(std::string());
  options.modulus = modulus;

  HeldError raised;
  if (tell_tree != nullptr) {
    options.each_tree = [tell_tree, &raised](nolone::ParentArray tree, std::span<const std::uint64_t> counts) {
      const py::gil_scoped_acquire gil;
      try {
        const py::list parents = to_list(tree);
        const py::list values = to_list(counts);
        PyObject* const result = PyObject_CallFunctionObjArgs(tell_tree, parents.ptr(), values.ptr(), nullptr);
        if (result == nullptr) {
          throw py::error_already_set();
        }
        Py_DECREF(result);
      } catch (py::error_already_set& error) {
        error.restore();
        raised.take();
        throw RaisedInPython{};
      }
    };
  }

  // Python runs signal handlers only in the main thread, between bytecodes, and the census runs
  // none: every 20 ms the stop callback takes the GIL to run them (elsewhere than in the main
  // thread PyErr_CheckSignals does nothing), and KeyboardInterrupt from Ctrl-C stops the census.
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_look = Clock::now();
  Clock::time_point next_progress = Clock::now() + std::chrono::milliseconds(200);
  nolone::Control control;
  control.stop = [&raised, &next_look] {
    if (raised.held()) {
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (now < next_look) {
      return false;
    }
    next_look = now + std::chrono::milliseconds(20);
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      raised.take();
      return true;
    }
    return false;
  };
  if (tell_progress != nullptr) {
    control.progress = [tell_progress, &raised, &next_progress](const nolone::Progress& at) {
      const Clock::time_point now = Clock::now();
      if (raised.held() || now < next_progress) {
        return;
      }
      next_progress = now + std::chrono::milliseconds(200);
      const py::gil_scoped_acquire gil;
      PyObject* const result =
          PyObject_CallFunction(tell_progress, "KK", static_cast<unsigned long long>(at.forests_done),
                                static_cast<unsigned long long>(at.forests));
      if (result == nullptr) {
        raised.take();
        return;
      }
      Py_DECREF(result);
    };
  }

  std::optional<nolone::CensusSummary> counted;
  try {
    const py::gil_scoped_release release;
    counted = nolone::census(options, control);
  } catch (const RaisedInPython&) {
    raised.raise_again();
  } catch (const nolone::Cancelled&) {
    if (!raised.held()) {
      throw;
    }
    raised.raise_again();
  }
  if (raised.held()) {  // the progress callable raised at its last call
    raised.raise_again();
  }
  const nolone::CensusSummary& summary = *counted;
  py::dict result;
  result["n"] = summary.n;
  result["part"] = summary.part;
  result["parts"] = summary.parts;
  result["trees"] = to_int(summary.trees);
  result["generated"] = to_int(summary.generated);
  result["sums"] = sums_to_list(summary.sums);
  result["modulus"] = summary.modulus ? py::object(to_int(*summary.modulus)) : py::object(py::none());
  result["not_unimodal"] = to_int(summary.not_unimodal);
  result["not_log_concave"] = to_int(summary.not_log_concave);
  result["modes"] = to_list(std::span<const std::uint64_t>(summary.modes));
  result["not_unimodal_trees"] = trees_to_list(summary.not_unimodal_trees);
  result["not_log_concave_trees"] = trees_to_list(summary.not_log_concave_trees);
  return result;
}

// pybind11 puts the signature before it.
constexpr const char* CENSUS_PART_DOC =
    "One part of the census of every tree on n vertices (1 <= n <= 64): the trees that nauty's tree\n"
    "generator makes in part `part` of `parts` (its res/mod), counted one after another inside the\n"
    "process without the GIL, with the sums of their counts and the trees whose counts fail a test.\n"
    "The parts of one n, counted apart, hold every tree once. Returns a dict: n, part, parts;\n"
    "trees, the trees counted, and generated, the generator's own count of them; sums, for k = 0..n\n"
    "the sum over the trees of their counts of k vertices, exact ints (modulo `modulus` when given);\n"
    "not_unimodal and not_log_concave, the trees whose counts from k = 2 on rise again after falling,\n"
    "and those with c_k**2 < c_(k-1) * c_(k+1) for some 3 <= k <= n - 1; modes, for k = 0..n the\n"
    "trees whose largest count from k = 2 on is first reached at k; and not_unimodal_trees,\n"
    "not_log_concave_trees, the first `keep` trees of each kind as parent arrays.\n"
    "\n"
    "    >>> part = nolone.census_part(6)\n"
    "    >>> part['trees'], part['sums']\n"
    "    (6, [6, 0, 30, 37, 41, 24, 6])\n"
    "\n"
    "A parent array is a list of n ints: entry i is the parent of vertex i + 1, the vertices\n"
    "numbered 1..n, and 0 for the root, vertex 1 (as nauty-gentreeg -p writes it).\n"
    "\n"
    "max_degree:   only the trees of at most this degree.\n"
    "min_diameter, max_diameter: only the trees of a diameter (edges of a longest path) within.\n"
    "kinds_file:   a path: every tree of each kind written there, gzip-compressed, a line each: its\n"
    "              kind (not-unimodal or not-log-concave), a blank, and its parent array.\n"
    "each_tree:    a callable told each_tree(parents, counts) for every tree, parents its parent\n"
    "              array and counts its exact counts for k = 0..n, lists of ints: the slow path,\n"
    "              with the GIL taken for each tree. What it raises stops the census and is raised.\n"
    "progress:     a callable told progress(trees_done, trees), trees the trees on n vertices in\n"
    "              all parts when known beforehand, else 0, a few times a second at most.\n"
    "\n"
    "One census runs at a time in a process: another raises RuntimeError(\"another census is\n"
    "running in this process\"). Raises ValueError naming an argument out of range,\n"
    "KeyboardInterrupt when Ctrl-C stops the census.\n";

}  // namespace

void add_census_function(py::module_& module) {
  module.def("census_part", &census_part, CENSUS_PART_DOC, py::arg("n"), py::arg("part") = 0, py::arg("parts") = 1,
             py::kw_only(), py::arg("max_degree") = py::none(), py::arg("min_diameter") = py::none(),
             py::arg("max_diameter") = py::none(), py::arg("keep") = 3, py::arg("kinds_file") = py::none(),
             py::arg("modulus") = py::none(), py::arg("each_tree") = py::none(), py::arg("progress") = py::none());
}
