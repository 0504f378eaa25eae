// The Python module `nolone`: counts of forests given as networkx graphs or edge lists with any
// hashable labels, on the C++ library, with the GIL released while counting and Ctrl-C honoured.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "census_binding.hpp"
#include "nolone/nolone.hpp"

namespace py = pybind11;

namespace {

/// Raises `type` with `text` in Python once the C++ stack has unwound.
[[noreturn]] void raise(PyObject* type, const std::string& text) {
  PyErr_SetString(type, text.c_str());
  throw py::error_already_set();
}

/// repr(object), for messages.
std::string repr(PyObject* object) { return py::repr(py::handle(object)).cast<std::string>(); }

/// The name of `object`'s type, for messages: "float", "NoneType".
std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

/// `object` as an integer, through operator.index so that numpy's integers pass, saturated to
/// the int64 range: a count only needs to know that a huge bound is beyond every vertex.
/// @return nothing when `object` is not an integer
std::optional<std::int64_t> saturated_int(PyObject* object) {
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(object));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0) {
    return overflow > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return value;
}

/// The modulus argument: nothing for None (exact counts), else a number in 2..2^31−1.
/// @throws TypeError for a non-integer, ValueError for a number out of range
std::optional<std::uint32_t> modulus_argument(PyObject* modulus) {
  if (modulus == Py_None) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> value = saturated_int(modulus);
  if (!value) {
    raise(PyExc_TypeError, "modulus must be an int or None, not " + type_name(modulus));
  }
  if (*value < nolone::smallest_modulus || *value > nolone::largest_modulus) {
    raise(PyExc_ValueError, "modulus " + repr(modulus) + " is outside " + std::to_string(nolone::smallest_modulus) +
                                ".." + std::to_string(nolone::largest_modulus));
  }
  return static_cast<std::uint32_t>(*value);
}

/// Python objects owned for as long as a conversion runs: each label is held, so that no code a
/// label's __hash__ or __eq__ runs can free another while it is in use.
class OwnedObjects {
 public:
  OwnedObjects() = default;
  OwnedObjects(const OwnedObjects&) = delete;
  OwnedObjects& operator=(const OwnedObjects&) = delete;
  ~OwnedObjects() {
    for (PyObject* object : objects_) {
      Py_DECREF(object);
    }
  }
  void reserve(std::size_t size) { objects_.reserve(size); }
  /// Takes a new reference to `object`.
  void add(PyObject* object) {
    Py_INCREF(object);
    objects_.push_back(object);
  }
  std::size_t size() const { return objects_.size(); }
  PyObject* operator[](std::size_t i) const { return objects_[i]; }

 private:
  std::vector<PyObject*> objects_;
};

/// The items of `iterable` as a tuple, which nothing can change while it is read.
/// @throws TypeError saying "<what>, not <type>" when `iterable` is not iterable; what its
///         iteration raised
py::object tuple_of(PyObject* iterable, const char* what) {
  // A list or tuple is copied at once; anything else is asked for an iterator first, so that a
  // TypeError its iteration raises is not taken for the object not being iterable.
  py::object iterator;
  if (!PyList_CheckExact(iterable) && !PyTuple_CheckExact(iterable)) {
    iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(iterable));
    if (!iterator) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
        throw py::error_already_set();
      }
      PyErr_Clear();
      raise(PyExc_TypeError, std::string(what) + ", not " + type_name(iterable));
    }
  }
  const py::object all = py::reinterpret_steal<py::object>(PySequence_Tuple(iterator ? iterator.ptr() : iterable));
  if (!all) {
    throw py::error_already_set();
  }
  return all;
}

/// A list or tuple as it is, or the items of any other iterable as a tuple.
/// @throws as tuple_of
py::object sequence_of(PyObject* iterable, const char* what) {
  if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
    return py::reinterpret_borrow<py::object>(iterable);
  }
  return tuple_of(iterable, what);
}

/// The item count and items of a list or tuple.
std::pair<std::size_t, PyObject* const*> items_of(const py::object& sequence) {
  return {static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence.ptr())), PySequence_Fast_ITEMS(sequence.ptr())};
}

/// Appends the value of `object` to `values` when it is exactly an int (a bool, or a subclass
/// with its own equality, is not) that fits 64 bits. Runs no Python code.
bool read_int(PyObject* object, std::vector<std::int64_t>& values) {
  if (!PyLong_CheckExact(object)) {
    return false;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
  values.push_back(value);
  return overflow == 0;
}

/// Appends the labels of `sequence`, a list or tuple of vertices or (with `pairs`) of edges,
/// to `values` while each is an int that read_int takes, and each edge a tuple of two.
/// Takes no reference and runs no Python code, so that nothing can change a list meanwhile,
/// and a label is read once: a large graph's labels are objects all over memory.
/// @return false at the first that is not
bool read_ints(const py::object& sequence, bool pairs, std::vector<std::int64_t>& values) {
  const auto [count, items] = items_of(sequence);
  values.reserve(values.size() + (pairs ? 2 : 1) * count);
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* const item = items[i];
    if (!pairs) {
      if (!read_int(item, values)) {
        return false;
      }
    } else if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 2 ||
               !read_int(PyTuple_GET_ITEM(item, 0), values) || !read_int(PyTuple_GET_ITEM(item, 1), values)) {
      return false;
    }
  }
  return true;
}

/// Appends both ends of each edge of `edges`, a list or tuple of pairs of any kind, to `ends`.
/// @throws TypeError for an edge that is not a pair
void read_edge_ends(const py::object& edges, OwnedObjects& ends) {
  // A copy, so that no label's code run later can change the sequence while it is read.
  const py::object all = tuple_of(edges.ptr(), "");
  const Py_ssize_t count = PyTuple_GET_SIZE(all.ptr());
  ends.reserve(ends.size() + 2 * static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* const edge = PyTuple_GET_ITEM(all.ptr(), i);
    // The common shapes first, read without a call.
    if (PyTuple_CheckExact(edge) && PyTuple_GET_SIZE(edge) == 2) {
      ends.add(PyTuple_GET_ITEM(edge, 0));
      ends.add(PyTuple_GET_ITEM(edge, 1));
      continue;
    }
    if (PyList_CheckExact(edge) && PyList_GET_SIZE(edge) == 2) {
      ends.add(PyList_GET_ITEM(edge, 0));
      ends.add(PyList_GET_ITEM(edge, 1));
      continue;
    }
    // Any other sequence of two, but not text, whose two characters are no edge.
    py::object pair;
    if (!PyUnicode_Check(edge) && !PyBytes_Check(edge) && !PyByteArray_Check(edge)) {
      pair = py::reinterpret_steal<py::object>(PySequence_Tuple(edge));
      if (!pair) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
          throw py::error_already_set();
        }
        PyErr_Clear();
      }
    }
    if (!pair || PyTuple_GET_SIZE(pair.ptr()) != 2) {
      raise(PyExc_TypeError, "edge " + repr(edge) + " is not a pair of vertices");
    }
    ends.add(PyTuple_GET_ITEM(pair.ptr(), 0));
    ends.add(PyTuple_GET_ITEM(pair.ptr(), 1));
  }
}

/// Appends each vertex of `nodes`, a list or tuple, to `labels`.
void read_nodes(const py::object& nodes, OwnedObjects& labels) {
  const auto [count, items] = items_of(nodes);
  labels.reserve(labels.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    labels.add(items[i]);
  }
}

/// Numbers int labels 0..n−1, equal labels alike, handing them to `put(i, number)` for i = 0,
/// 1, ... in turn: through an array over their range when it is not much wider than their
/// count, as for graphs on 0..n−1 or 1..n, which spares any hashing; else by their rank.
/// @return n, how many distinct labels
template <typename Put>
std::int64_t number_ints(const std::vector<std::int64_t>& values, Put put) {
  if (values.empty()) {
    return 0;
  }
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const auto low = static_cast<std::uint64_t>(*lowest);
  const std::uint64_t range = static_cast<std::uint64_t>(*highest) - low;
  std::int64_t count = 0;
  // 1..n with its edges' 2(n−1) ends has a range of half their count.
  if (range < 4 * static_cast<std::uint64_t>(values.size()) + 1024) {
    std::vector<std::int32_t> number_of(static_cast<std::size_t>(range) + 1, -1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::int32_t& number = number_of[static_cast<std::uint64_t>(values[i]) - low];
      if (number < 0) {
        number = static_cast<std::int32_t>(count++);
      }
      put(i, number);
    }
    return count;
  }
  std::vector<std::int64_t> distinct = values;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    put(i, std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
  }
  return static_cast<std::int64_t>(distinct.size());
}

/// Numbers any hashable labels as number_ints does, through a dict, as Python compares them:
/// 1, 1.0 and True alike.
/// @throws TypeError for a label that is not hashable
template <typename Put>
std::int64_t number_through_dict(const OwnedObjects& labels, Put put) {
  std::int64_t count = 0;
  const py::dict number_of;
  py::object next = py::int_(0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    PyObject* const number = PyDict_SetDefault(number_of.ptr(), labels[i], next.ptr());
    if (number == nullptr) {
      // Told plainly when the label cannot be hashed; any other error (from a label's __eq__)
      // as it was raised.
      if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        const py::error_already_set raised;
        if (PyObject_Hash(labels[i]) == -1) {
          PyErr_Clear();
          raise(PyExc_TypeError, "vertex " + repr(labels[i]) + " is not hashable");
        }
        throw raised;
      }
      throw py::error_already_set();
    }
    if (number == next.ptr()) {
      put(i, count++);
      next = py::int_(count);
    } else {
      put(i, PyLong_AsLongLong(number));
    }
  }
  return count;
}

/// A graph from Python as the library takes it, with its edges' labels kept for messages.
struct ConvertedGraph {
  std::int64_t n = 0;
  /// Numbered 0..n − 1, as the library takes them without converting them: a graph of more
  /// vertices than an int holds is refused for its n before its edges are read.
  std::vector<std::pair<int, int>> edges;
  /// Edge i joins label 2i and label 2i + 1, other vertices follow: held as objects, or as
  /// values when every label is an int (which then reads back as it was given).
  OwnedObjects labels;
  std::vector<std::int64_t> int_labels;
  /// Whether the vertices are their own labels 0..n − 1, as a graph6 or sparse6 line numbers
  /// them: then neither list is kept.
  bool numbered = false;

  py::object label(std::size_t i) const {
    if (numbered) {
      const std::pair<int, int>& edge = edges[i / 2];
      return py::int_(i % 2 == 0 ? edge.first : edge.second);
    }
    return int_labels.empty() ? py::reinterpret_borrow<py::object>(labels[i]) : py::int_(int_labels[i]);
  }
};

/// A line at least this long is decoded without the GIL: the bytes it reads are immutable.
constexpr std::size_t LONGEST_LINE_DECODED_WITH_GIL = 4096;

/// Reads `graph`, a graph6 or sparse6 line as bytes or str, into the graph on 0..n − 1 it
/// encodes; `nodes` must be None, as the line names every vertex.
/// @throws TypeError when `nodes` is given; ValueError for a line that is neither format,
///         "byte 3: ..." naming the byte at fault, counted from 0 (in a str, the character's
///         index, which is its byte's when every character before it is ASCII)
void convert_line(PyObject* graph, PyObject* nodes, ConvertedGraph& converted) {
  if (nodes != Py_None) {
    raise(PyExc_TypeError, "nodes cannot be given with a graph6 or sparse6 line, which numbers every vertex");
  }
  const char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_Check(graph)) {
    data = PyBytes_AS_STRING(graph);
    size = PyBytes_GET_SIZE(graph);
  } else {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(graph) != 0) {
      throw py::error_already_set();
    }
#endif
    if (!PyUnicode_IS_ASCII(graph)) {
      const Py_ssize_t length = PyUnicode_GET_LENGTH(graph);
      Py_ssize_t at = 0;
      while (at < length && PyUnicode_READ_CHAR(graph, at) < 0x80) {
        ++at;
      }
      const py::object character = py::reinterpret_steal<py::object>(PyUnicode_Substring(graph, at, at + 1));
      if (!character) {
        throw py::error_already_set();
      }
      raise(PyExc_ValueError, "byte " + std::to_string(at) + ": " + repr(character.ptr()) +
                                  " is not ASCII, as every byte of graph6 and sparse6 is");
    }
    // An ASCII str keeps its text as it is, one byte a character.
    data = PyUnicode_AsUTF8AndSize(graph, &size);
    if (data == nullptr) {
      throw py::error_already_set();
    }
  }
  const std::string_view line(data, static_cast<std::size_t>(size));
  nolone::GraphLine decoded;
  try {
    std::optional<py::gil_scoped_release> release;
    if (line.size() >= LONGEST_LINE_DECODED_WITH_GIL) {
      release.emplace();
    }
    nolone::decode_graph6(line, decoded);
  } catch (const nolone::FormatError& malformed) {
    raise(PyExc_ValueError, "byte " + std::to_string(malformed.offset()) + ": " + malformed.what());
  }
  converted.n = decoded.n;
  converted.edges = std::move(decoded.edges);
  converted.numbered = true;
}

/// Whether calling `graph.<method>()` gives a true value; false when there is no such method.
bool asks_true(PyObject* graph, const char* method) {
  if (!PyObject_HasAttrString(graph, method)) {
    return false;
  }
  const py::object answer = py::reinterpret_borrow<py::object>(graph).attr(method)();
  const int truth = PyObject_IsTrue(answer.ptr());
  if (truth < 0) {
    throw py::error_already_set();
  }
  return truth != 0;
}

/// Reads `graph`, a networkx graph (anything with `nodes` and `edges`), an iterable of edge
/// pairs or a graph6 or sparse6 line, and `nodes`, None or an iterable of more vertices, and
/// numbers their vertices.
/// @throws TypeError for wrong types, ValueError for a directed graph, a multigraph or a line
///         that is neither format
void convert_graph(PyObject* graph, PyObject* nodes, ConvertedGraph& converted) {
  if (PyBytes_Check(graph) || PyUnicode_Check(graph)) {
    convert_line(graph, nodes, converted);
    return;
  }
  // A list or tuple is an edge list, asked nothing: a failed look-up of an attribute costs
  // more than counting a small tree.
  const bool graph_like = !PyList_CheckExact(graph) && !PyTuple_CheckExact(graph) &&
                          PyObject_HasAttrString(graph, "nodes") && PyObject_HasAttrString(graph, "edges");
  py::object edges;
  std::vector<py::object> vertices;  // lists or tuples of vertices besides the edges' ends
  if (graph_like) {
    if (asks_true(graph, "is_directed")) {
      raise(PyExc_ValueError, "a directed graph is not a forest (count graph.to_undirected())");
    }
    if (asks_true(graph, "is_multigraph")) {
      raise(PyExc_ValueError, "a multigraph is not a forest (count networkx.Graph(graph))");
    }
    const py::object graph_object = py::reinterpret_borrow<py::object>(graph);
    edges = sequence_of(graph_object.attr("edges").ptr(), "graph.edges must be an iterable of edge pairs");
    vertices.push_back(sequence_of(graph_object.attr("nodes").ptr(), "graph.nodes must be an iterable of vertices"));
  } else {
    edges = sequence_of(graph, "graph must be a networkx graph or an iterable of edge pairs");
  }
  if (nodes != Py_None) {
    vertices.push_back(sequence_of(nodes, "nodes must be an iterable of vertices"));
  }
  // Labels that are all ints are read once, as values; any others, or edges of other shapes,
  // are taken as objects and numbered through a dict.
  std::vector<std::int64_t>& values = converted.int_labels;
  bool all_ints = read_ints(edges, true, values);
  for (std::size_t i = 0; all_ints && i < vertices.size(); ++i) {
    all_ints = read_ints(vertices[i], false, values);
  }
  // Each edge's ends' numbers go straight to the edge; the other vertices only count.
  std::vector<std::pair<int, int>>& numbered = converted.edges;
  const std::size_t edge_ends = 2 * items_of(edges).first;
  numbered.reserve(edge_ends / 2);
  std::int64_t first_end = 0;
  const auto put = [&](std::size_t i, std::int64_t number) {
    if (i >= edge_ends) {
      return;
    }
    if (i % 2 == 0) {
      first_end = number;
    } else {
      numbered.emplace_back(static_cast<int>(first_end), static_cast<int>(number));
    }
  };
  if (all_ints) {
    converted.n = number_ints(values, put);
  } else {
    values.clear();
    read_edge_ends(edges, converted.labels);
    for (const py::object& more : vertices) {
      read_nodes(more, converted.labels);
    }
    converted.n = number_through_dict(converted.labels, put);
  }
}

/// The library's refusal of a graph, told again with the labels of the edge at fault.
std::string not_a_forest(const ConvertedGraph& graph, const nolone::ForestError& refusal) {
  const std::size_t i = refusal.edge();
  if (i >= graph.edges.size() || refusal.fault() == nolone::ForestFault::vertex_out_of_range) {
    // The graph's labels are numbered here, so no vertex is ever out of range.
    return refusal.what();
  }
  const py::object u = graph.label(2 * i);
  const py::tuple pair = py::make_tuple(u, graph.label(2 * i + 1));
  const std::string edge = "edge " + repr(pair.ptr());
  switch (refusal.fault()) {
    case nolone::ForestFault::loop:
      return edge + " joins " + repr(u.ptr()) + " to itself";
    case nolone::ForestFault::repeated_edge:
      return edge + " repeats an earlier edge";
    default:
      return edge + " closes a cycle";
  }
}

[[noreturn]] void raise_not_a_forest(const ConvertedGraph& graph, const nolone::ForestError& refusal) {
  raise(PyExc_ValueError, not_a_forest(graph, refusal));
}

/// A Python exception caught where it cannot be raised (inside a count, without the GIL), kept
/// to be raised once the count has ended.
class CaughtError {
 public:
  CaughtError() = default;
  CaughtError(const CaughtError&) = delete;
  CaughtError& operator=(const CaughtError&) = delete;
  ~CaughtError() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }

  /// Takes the exception set now. Called with the GIL.
  void take() { PyErr_Fetch(&type_, &value_, &traceback_); }

  bool caught() const { return type_ != nullptr; }

  /// Raises the exception taken. Assumes caught(); called with the GIL.
  [[noreturn]] void raise_again() {
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw py::error_already_set();
  }

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

/// Lets Python's signal handlers run while a count goes on without the GIL. Python runs them
/// only in the main thread, between bytecodes; a count there runs none, so every 10 ms this
/// takes the GIL and runs them, and keeps the exception one raised (KeyboardInterrupt for Ctrl-C)
/// to stop the count and be raised after it.
class SignalWatch {
 public:
  SignalWatch() : next_look_(Clock::now() + INTERVAL) {}
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  /// The count's stop callback, called without the GIL.
  /// @return true when a handler raised an exception
  bool stop() {
    if (idle_ || Clock::now() < next_look_) {
      return false;
    }
    const py::gil_scoped_acquire gil;
    if (!thread_known_) {
      // Asked once, and only of counts that last: other threads never run handlers, and would
      // only wait for the GIL. Asking runs Python code, which may run a handler itself.
      thread_known_ = true;
      try {
        idle_ = !in_main_thread();
      } catch (py::error_already_set& raised) {
        raised.restore();
        caught_.take();
        return true;
      }
      if (idle_) {
        return false;
      }
    }
    const bool raised = PyErr_CheckSignals() != 0;
    if (raised) {
      caught_.take();
    }
    next_look_ = Clock::now() + INTERVAL;
    return raised;
  }

  /// Raises the exception that stopped the count. Called with the GIL.
  [[noreturn]] void raise_caught() {
    if (!caught_.caught()) {
      raise(PyExc_RuntimeError, "the count was stopped");
    }
    caught_.raise_again();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds INTERVAL{10};

  static bool in_main_thread() {
    const py::object main = py::module_::import("threading").attr("main_thread")();
    return py::int_(PyThread_get_thread_ident()).equal(main.attr("ident"));
  }

  Clock::time_point next_look_;
  bool thread_known_ = false;
  bool idle_ = false;
  CaughtError caught_;
};

/// Calls a Python progress callable, from the thread that counts, with the GIL taken for it, a
/// few times a second at most: progress(done), or for a batch progress(done, graphs_done,
/// graphs). An exception it raises stops the count and is raised after it.
class ProgressCall {
 public:
  /// @param callable  None or left out (null) for none
  /// @throws TypeError for something that cannot be called
  /// @param batch  whether it tells a batch's progress, with its graphs, even of an empty batch
  explicit ProgressCall(PyObject* callable, bool batch = false)
      : callable_(callable == Py_None ? nullptr : callable), batch_(batch) {
    if (callable_ != nullptr && PyCallable_Check(callable_) == 0) {
      raise(PyExc_TypeError, "progress must be callable or None, not " + type_name(callable_));
    }
  }
  ProgressCall(const ProgressCall&) = delete;
  ProgressCall& operator=(const ProgressCall&) = delete;

  bool wanted() const { return callable_ != nullptr; }

  /// The count's progress callback, called without the GIL.
  void tell(const nolone::Progress& progress) {
    const auto now = Clock::now();
    const bool last = progress.done >= 1.0;
    if (failed() || (!last && now < next_call_)) {
      return;
    }
    next_call_ = now + INTERVAL;
    const py::gil_scoped_acquire gil;
    PyObject* const result =
        batch_
            ? PyObject_CallFunction(callable_, "dnn", progress.done, static_cast<Py_ssize_t>(progress.forests_done),
                                    static_cast<Py_ssize_t>(progress.forests))
            : PyObject_CallFunction(callable_, "d", progress.done);
    if (result == nullptr) {
      caught_.take();
      return;
    }
    Py_DECREF(result);
  }

  /// Whether the callable raised: the count is to stop.
  bool failed() const { return caught_.caught(); }

  /// Raises what the callable raised, if it did. Called with the GIL.
  void raise_caught() {
    if (caught_.caught()) {
      caught_.raise_again();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds INTERVAL{200};

  PyObject* callable_;
  bool batch_;
  Clock::time_point next_call_ = Clock::now() + INTERVAL;
  CaughtError caught_;
};

/// The threads argument: 1 for None (left out), else a number ≥ 0, 0 for every processor.
/// @throws TypeError for a non-integer, ValueError for a negative number
int threads_argument(PyObject* threads) {
  if (threads == nullptr) {
    return 1;
  }
  const std::optional<std::int64_t> value = saturated_int(threads);
  if (!value) {
    raise(PyExc_TypeError, "threads must be an int, not " + type_name(threads));
  }
  if (*value < 0) {
    raise(PyExc_ValueError, "threads = " + repr(threads) + " is negative");
  }
  return static_cast<int>(std::min<std::int64_t>(*value, 1024));
}

/// A forest of at most this many vertices is counted with the GIL held: it takes microseconds,
/// and letting the GIL go and taking it back would add a tenth to the count of a small tree.
constexpr std::int64_t LARGEST_COUNTED_WITH_GIL = 64;

/// Checks `graph` as a forest and runs `count(forest, control)` on it on `threads` threads (as
/// Control::threads), without the GIL but for a small forest, stopped by Python's signal handlers.
/// @throws ValueError naming the first edge that keeps the graph from being a forest; what a
///         signal handler raised (KeyboardInterrupt) to stop the count
template <typename Count>
auto count_forest(const ConvertedGraph& graph, int threads, ProgressCall& progress, Count count) {
  SignalWatch watch;
  nolone::Control control;
  control.stop = [&watch, &progress] { return progress.failed() || watch.stop(); };
  if (progress.wanted()) {
    control.progress = [&progress](const nolone::Progress& at) { progress.tell(at); };
  }
  control.threads = threads;
  try {
    auto counts = [&] {
      std::optional<py::gil_scoped_release> release;
      if (graph.n > LARGEST_COUNTED_WITH_GIL) {
        release.emplace();
      }
      const nolone::Forest forest(graph.n, graph.edges);
      return count(forest, control);
    }();
    // The callable may have raised at its last call, when nothing was left to stop.
    progress.raise_caught();
    return counts;
  } catch (const nolone::ForestError& refusal) {
    raise_not_a_forest(graph, refusal);
  } catch (const nolone::Cancelled&) {
    progress.raise_caught();
    watch.raise_caught();
  } catch (const std::out_of_range& beyond) {
    raise(PyExc_OverflowError, beyond.what());
  }
}

/// A Python int from an exact count written in base 16, which CPython reads in linear time and
/// without the limit it puts on long decimal strings.
PyObject* from_hex(const std::string& digits) {
  PyObject* const number = PyLong_FromString(digits.c_str(), nullptr, 16);
  if (number == nullptr) {
    throw py::error_already_set();
  }
  return number;
}

/// An exact count written in base 16 (lower case, no leading zero), as a word.
/// @return nothing for a count of 2^64 or more
std::optional<std::uint64_t> hex_word(const std::string& digits) {
  if (digits.size() > 16) {
    return std::nullopt;
  }
  std::uint64_t word = 0;
  for (const char digit : digits) {
    word = word << 4 | static_cast<std::uint64_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
  }
  return word;
}

/// The counts of one or more forests, a row each, as they are handed to Python: row i holds the
/// counts of forest i for k = 0..min(max_k, its n), modulo a number or exact. All rows in two
/// flat lists, so that a batch of small trees keeps no list of its own for each.
struct CountRows {
  explicit CountRows(bool exact_counts) : exact(exact_counts) {}

  bool exact;
  /// Row i is entries ends[i − 1]..ends[i] − 1 (from 0 for row 0) of `modular` or `words`.
  std::vector<std::size_t> ends;
  std::vector<std::uint32_t> modular;
  /// Exact counts below 2^64, which every count of k of at most 64 vertices is; 0 for those of
  /// a wide row.
  std::vector<std::uint64_t> words;
  /// The exact rows with a count of 2^64 or more, by row, in base 16, in the order of the rows.
  std::vector<std::pair<std::size_t, std::vector<std::string>>> wide;

  std::size_t rows() const { return ends.size(); }
  std::size_t start(std::size_t row) const { return row == 0 ? 0 : ends[row - 1]; }

  void add_modular(std::span<const std::uint32_t> row) {
    modular.insert(modular.end(), row.begin(), row.end());
    ends.push_back(modular.size());
  }

  /// Adds an exact row written in base 16: in words where every count of it fits one.
  void add_written(std::vector<std::string>&& row) {
    const std::size_t first = words.size();
    for (const std::string& digits : row) {
      const std::optional<std::uint64_t> word = hex_word(digits);
      if (!word) {
        words.resize(first);
        words.resize(first + row.size(), 0);
        wide.emplace_back(ends.size(), std::move(row));
        break;
      }
      words.push_back(*word);
    }
    ends.push_back(words.size());
  }

  /// Adds the exact counts of `forest` for k = 0..min(max_k, n), counted on `counter`: in words,
  /// not written out, where the forest is small enough for them.
  /// @throws as Counter::count_polynomial_exact
  void add_exact(nolone::Counter& counter, const nolone::Forest& forest, std::int64_t max_k) {
    if (const std::optional<std::span<const std::uint64_t>> row = counter.count_polynomial_in_words(forest, max_k)) {
      words.insert(words.end(), row->begin(), row->end());
      ends.push_back(words.size());
      return;
    }
    add_written(counter.count_polynomial_exact(forest, max_k, 16));
  }
};

/// Python ints for counts, each value made an int once while it is met often: the counts of
/// small trees repeat (10 000 random trees of 20 vertices have 8 923 distinct counts among
/// 210 000), and sharing their ints spares making, touching and freeing most of them: the lists
/// of those trees take 11 ms rather than 22 (docs/performance.md). A count met again finds its
/// int in a slot chosen by its value, which holds the last int made for any count of that slot.
class IntCache {
 public:
  /// A cache for about `counts` counts: room for as many, up to 2^14.
  explicit IntCache(std::size_t counts)
      : slot_bits_(std::clamp(static_cast<int>(std::bit_width(counts)), 4, 14)),
        values_(std::size_t{1} << slot_bits_),
        ints_(std::size_t{1} << slot_bits_) {}
  IntCache(const IntCache&) = delete;
  IntCache& operator=(const IntCache&) = delete;
  ~IntCache() {
    for (PyObject* number : ints_) {
      Py_XDECREF(number);
    }
  }

  /// A new reference to an int of value `value`.
  /// @throws what making it raised
  PyObject* get(std::uint64_t value) {
    // Fibonacci hashing: counts that differ in their low bits alone land apart.
    const std::size_t slot = static_cast<std::size_t>((value * 0x9E3779B97F4A7C15U) >> (64 - slot_bits_));
    PyObject*& cached = ints_[slot];
    if (cached == nullptr || values_[slot] != value) {
      PyObject* const number = PyLong_FromUnsignedLongLong(value);
      if (number == nullptr) {
        throw py::error_already_set();
      }
      Py_XDECREF(cached);
      cached = number;
      values_[slot] = value;
    }
    Py_INCREF(cached);
    return cached;
  }

 private:
  int slot_bits_;
  std::vector<std::uint64_t> values_;
  std::vector<PyObject*> ints_;
};

/// Row `row` of `rows` as a list of Python ints, shared through `ints` unless it is null; `wide`
/// is the first wide row not before it, moved past it if it is this one.
py::list row_list(const CountRows& rows, std::size_t row, IntCache* ints,
                  std::vector<std::pair<std::size_t, std::vector<std::string>>>::const_iterator& wide) {
  const std::size_t start = rows.start(row);
  const std::size_t size = rows.ends[row] - start;
  py::list list(size);
  PyObject** const items = PySequence_Fast_ITEMS(list.ptr());
  if (wide != rows.wide.end() && wide->first == row) {
    for (std::size_t k = 0; k < size; ++k) {
      items[k] = from_hex(wide->second[k]);
    }
    ++wide;
    return list;
  }
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint64_t count = rows.exact ? rows.words[start + k] : rows.modular[start + k];
    PyObject* const number = ints != nullptr ? ints->get(count) : PyLong_FromUnsignedLongLong(count);
    if (number == nullptr) {
      throw py::error_already_set();
    }
    items[k] = number;
  }
  return list;
}

/// Keeps Python's cycle collector from running while it lives: a batch's answers are many lists
/// of ints, which hold no cycles, and a collection run each few hundred of them would walk all
/// the lists made so far (on 10^5 trees of 20 vertices, 0.31 s against 0.24 s without).
class CollectorPaused {
 public:
  CollectorPaused() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPaused(const CollectorPaused&) = delete;
  CollectorPaused& operator=(const CollectorPaused&) = delete;
  ~CollectorPaused() {
    if (was_enabled_) {
      PyGC_Enable();
    }
  }

 private:
  bool was_enabled_;
};

/// The most counts of a row whose ints are shared: those of a forest of up to 64 vertices. A
/// larger tree's counts seldom repeat, and each miss costs a touch of the int it pushes out:
/// sharing them made the lists of 50 random trees of 2000 vertices 7 % slower.
constexpr std::size_t LONGEST_SHARED_ROW = 65;

/// Every row of `rows` as a list of lists of Python ints, those of short rows shared.
py::list row_lists(const CountRows& rows) {
  const CollectorPaused paused;
  const auto shared_row = [&rows](std::size_t row) { return rows.ends[row] - rows.start(row) <= LONGEST_SHARED_ROW; };
  std::size_t shared_counts = 0;
  for (std::size_t row = 0; row < rows.rows(); ++row) {
    shared_counts += shared_row(row) ? rows.ends[row] - rows.start(row) : 0;
  }
  IntCache ints(shared_counts);
  auto wide = rows.wide.cbegin();
  py::list lists(rows.rows());
  for (std::size_t row = 0; row < rows.rows(); ++row) {
    IntCache* const shared = shared_row(row) ? &ints : nullptr;
    PyList_SET_ITEM(lists.ptr(), static_cast<Py_ssize_t>(row), row_list(rows, row, shared, wide).release().ptr());
  }
  return lists;
}

/// NumPy, imported only when an array is asked for, so that the module needs it for nothing
/// else.
/// @throws ImportError when it cannot be imported
py::object import_numpy() {
  PyObject* const numpy = PyImport_ImportModule("numpy");
  if (numpy == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_ImportError)) {
      throw py::error_already_set();
    }
    const py::error_already_set failure;
    raise(PyExc_ImportError,
          "array=True needs NumPy, which cannot be imported: " + py::str(failure.value()).cast<std::string>());
  }
  return py::reinterpret_steal<py::object>(numpy);
}

/// The columns of an array of counts for k = 0..max_k: max_k + 1, at least 0; every k past the
/// largest forest's vertices gives zeros alike.
std::size_t columns_for(std::int64_t max_k) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(max_k, -1, nolone::largest_forest) + 1);
}

/// `rows` as a NumPy array of `columns` columns, each row's counts and zeros past them: of
/// uint32 for counts modulo a number, of uint64 for exact ones; 1-D for one row when `flat`.
/// `numpy` is the module. Assumes every row has at most `columns` counts.
/// @throws OverflowError for an exact count of 2^64 or more, naming its k and, when `flat` is
///         false, its row as "graph 3: "
py::object row_array(const py::object& numpy, const CountRows& rows, std::size_t columns, bool flat) {
  if (!rows.wide.empty()) {
    const auto& [row, written] = rows.wide.front();
    const std::size_t k = static_cast<std::size_t>(
        std::find_if(written.begin(), written.end(), [](const std::string& digits) { return !hex_word(digits); }) -
        written.begin());
    raise(PyExc_OverflowError, (flat ? "" : "graph " + std::to_string(row) + ": ") +
                                   "the exact count for k = " + std::to_string(k) +
                                   " is 2**64 or more, beyond an array of uint64 (array=False gives ints)");
  }
  const py::object shape = flat ? py::make_tuple(columns) : py::make_tuple(rows.rows(), columns);
  const py::object array = numpy.attr("zeros")(shape, numpy.attr(rows.exact ? "uint64" : "uint32"));
  Py_buffer view;
  if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
    throw py::error_already_set();
  }
  const std::size_t item = rows.exact ? sizeof(std::uint64_t) : sizeof(std::uint32_t);
  const char* const from = rows.exact ? reinterpret_cast<const char*>(rows.words.data())
                                      : reinterpret_cast<const char*>(rows.modular.data());
  char* const into = static_cast<char*>(view.buf);
  for (std::size_t row = 0; row < rows.rows(); ++row) {
    const std::size_t start = rows.start(row);
    std::memcpy(into + row * columns * item, from + start * item, (rows.ends[row] - start) * item);
  }
  PyBuffer_Release(&view);
  return array;
}

/// The max_k argument: nothing for None (every k).
/// @throws TypeError for a non-integer
std::optional<std::int64_t> max_k_argument(PyObject* max_k) {
  if (max_k == Py_None) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> last = saturated_int(max_k);
  if (!last) {
    raise(PyExc_TypeError, "max_k must be an int or None, not " + type_name(max_k));
  }
  return last;
}

/// The array argument: NumPy when it is true (left out: false), to make the answer an array.
/// @throws ImportError when NumPy cannot be imported; what its truth raises
std::optional<py::object> array_argument(PyObject* array) {
  const int truth = array == nullptr ? 0 : PyObject_IsTrue(array);
  if (truth < 0) {
    throw py::error_already_set();
  }
  return truth != 0 ? std::optional(import_numpy()) : std::nullopt;
}

/// counts(graph, max_k, modulus, nodes, threads, progress, array); a null modulus is the
/// default one; `numpy` is given for an array.
py::object counts(PyObject* graph, PyObject* max_k, PyObject* modulus, PyObject* nodes, int threads,
                  PyObject* progress_callable, const std::optional<py::object>& numpy) {
  const std::optional<std::int64_t> last = max_k_argument(max_k);
  const std::optional<std::uint32_t> reduced_by =
      modulus == nullptr ? std::optional(nolone::default_modulus) : modulus_argument(modulus);
  ProgressCall progress(progress_callable);
  ConvertedGraph converted;
  convert_graph(graph, nodes, converted);
  const std::int64_t max = last.value_or(converted.n);
  const CountRows rows =
      count_forest(converted, threads, progress, [&](const nolone::Forest& forest, const nolone::Control& control) {
        CountRows counted(!reduced_by);
        nolone::Counter counter(control);
        if (reduced_by) {
          counted.add_modular(counter.count_polynomial(forest, max, *reduced_by));
        } else {
          counted.add_exact(counter, forest, max);
        }
        return counted;
      });
  if (numpy) {
    return row_array(*numpy, rows, columns_for(max), true);
  }
  // A single tree's counts seldom repeat.
  auto wide = rows.wide.cbegin();
  return row_list(rows, 0, nullptr, wide);
}

/// count(graph, k, modulus, nodes, threads, progress); a null modulus is the default one.
py::object count(PyObject* graph, PyObject* k, PyObject* modulus, PyObject* nodes, int threads,
                 PyObject* progress_callable) {
  const std::optional<std::int64_t> chosen = saturated_int(k);
  if (!chosen) {
    raise(PyExc_TypeError, "k must be an int, not " + type_name(k));
  }
  const std::optional<std::uint32_t> reduced_by =
      modulus == nullptr ? std::optional(nolone::default_modulus) : modulus_argument(modulus);
  ProgressCall progress(progress_callable);
  ConvertedGraph converted;
  convert_graph(graph, nodes, converted);
  if (!reduced_by) {
    // The forest is checked all the same when k is out of its range.
    const std::int64_t max = *chosen < 0 || *chosen > converted.n ? -1 : *chosen;
    const CountRows rows =
        count_forest(converted, threads, progress, [&](const nolone::Forest& forest, const nolone::Control& control) {
          CountRows counted(true);
          nolone::Counter counter(control);
          counted.add_exact(counter, forest, max);
          return counted;
        });
    if (max < 0) {
      return py::int_(0);
    }
    if (!rows.wide.empty()) {
      return py::reinterpret_steal<py::object>(from_hex(rows.wide.front().second.back()));
    }
    return py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(rows.words.back()));
  }
  return py::int_(count_forest(converted, threads, progress, [&](const nolone::Forest& forest, const nolone::Control& control) {
    return nolone::count(forest, *chosen, *reduced_by, control);
  }));
}

/// Counts the forests one after another on the calling thread, on one counter, into `rows`:
/// modulo `modulus`, or exact for none. As Counter::count_polynomials and
/// count_polynomials_exact do on one thread, but each forest's counts go straight to `rows`,
/// exact ones in words where they fit. `control`'s stop is asked within each count and between
/// forests; its progress is told the forests done between forests, and at the end.
/// @throws BatchError for the first forest whose count fails; Cancelled; std::bad_alloc
void count_in_turn(std::span<const nolone::Forest> forests, std::int64_t max_k, std::optional<std::uint32_t> modulus,
                   const nolone::Control& control, CountRows& rows) {
  nolone::Control each;
  each.stop = control.stop;
  nolone::Counter counter(each);
  nolone::Progress told;
  told.forests = forests.size();
  for (std::size_t i = 0; i < forests.size(); ++i) {
    try {
      if (modulus) {
        rows.add_modular(counter.count_polynomial(forests[i], max_k, *modulus));
      } else {
        rows.add_exact(counter, forests[i], max_k);
      }
    } catch (const nolone::Cancelled&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& failure) {
      throw nolone::BatchError("forest " + std::to_string(i) + ": " + failure.what(), i, std::current_exception());
    }
    if (control.stop && control.stop()) {
      throw nolone::Cancelled();
    }
    if (control.progress && i + 1 < forests.size()) {
      told.forests_done = i + 1;
      told.done = static_cast<double>(i + 1) / static_cast<double>(forests.size());
      control.progress(told);
    }
  }
  if (control.progress) {
    told.forests_done = forests.size();
    told.done = 1.0;
    control.progress(told);
  }
}

/// A batch holds at most this many vertices in all, or graphs, and is counted with the GIL
/// held: letting it go and taking it back costs more than such a batch's count.
constexpr std::int64_t LARGEST_BATCH_WITH_GIL = 256;

/// counts_many(graphs, max_k, modulus, threads, progress, array); a null modulus is the default
/// one; `numpy` is given for an array.
py::object counts_many(PyObject* graphs, PyObject* max_k, PyObject* modulus, int threads, PyObject* progress_callable,
                       const std::optional<py::object>& numpy) {
  const std::optional<std::int64_t> last = max_k_argument(max_k);
  const std::optional<std::uint32_t> reduced_by =
      modulus == nullptr ? std::optional(nolone::default_modulus) : modulus_argument(modulus);
  ProgressCall progress(progress_callable, true);
  const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(graphs));
  if (!iterator) {
    PyErr_Clear();
    raise(PyExc_TypeError, "graphs must be an iterable of graphs, not " + type_name(graphs));
  }
  // Every graph read first, with the GIL: its labels name the edge at fault, if one is.
  // A deque: a graph read keeps its place while more are read.
  std::deque<ConvertedGraph> converted;
  std::vector<nolone::Forest> forests;
  std::int64_t vertices = 0;
  while (PyObject* const item = PyIter_Next(iterator.ptr())) {
    const py::object graph = py::reinterpret_steal<py::object>(item);
    const std::size_t index = converted.size();
    converted.emplace_back();
    try {
      convert_graph(graph.ptr(), Py_None, converted.back());
      forests.emplace_back(converted.back().n, converted.back().edges);
    } catch (py::error_already_set& error) {
      // The same exception, its text prefixed with the graph's index.
      if (error.matches(PyExc_ValueError) || error.matches(PyExc_TypeError)) {
        const std::string text = py::str(error.value()).cast<std::string>();
        raise(error.matches(PyExc_ValueError) ? PyExc_ValueError : PyExc_TypeError,
              "graph " + std::to_string(index) + ": " + text);
      }
      throw;
    } catch (const nolone::ForestError& refusal) {
      raise(PyExc_ValueError, "graph " + std::to_string(index) + ": " + not_a_forest(converted.back(), refusal));
    }
    vertices += converted.back().n;
  }
  if (PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  SignalWatch watch;
  nolone::Control control;
  control.stop = [&watch, &progress] { return progress.failed() || watch.stop(); };
  if (progress.wanted()) {
    control.progress = [&progress](const nolone::Progress& at) { progress.tell(at); };
  }
  control.threads = threads;
  const std::int64_t max = last.value_or(nolone::largest_forest);
  CountRows rows(!reduced_by);
  try {
    std::optional<py::gil_scoped_release> release;
    if (vertices > LARGEST_BATCH_WITH_GIL) {
      release.emplace();
    }
    if (threads == 1) {
      count_in_turn(forests, max, reduced_by, control, rows);
    } else if (!reduced_by) {
      nolone::Counter counter(control);
      for (std::vector<std::string>& row : counter.count_polynomials_exact(forests, max, 16)) {
        rows.add_written(std::move(row));
      }
    } else {
      nolone::Counter counter(control);
      for (const std::vector<std::uint32_t>& row : counter.count_polynomials(forests, max, *reduced_by)) {
        rows.add_modular(row);
      }
    }
  } catch (const nolone::BatchError& failure) {
    const std::string prefix = "graph " + std::to_string(failure.index()) + ": ";
    try {
      std::rethrow_exception(failure.cause());
    } catch (const nolone::ForestError& refusal) {
      raise(PyExc_ValueError, prefix + not_a_forest(converted[failure.index()], refusal));
    } catch (const std::out_of_range& beyond) {
      raise(PyExc_OverflowError, prefix + beyond.what());
    }
  } catch (const nolone::Cancelled&) {
    progress.raise_caught();
    watch.raise_caught();
  }
  // The callable may have raised at its last call, when nothing was left to stop.
  progress.raise_caught();
  if (numpy) {
    std::int64_t largest = -1;
    for (const nolone::Forest& forest : forests) {
      largest = std::max(largest, forest.size());
    }
    return row_array(*numpy, rows, columns_for(last.value_or(largest)), false);
  }
  return row_lists(rows);
}

/// The arguments of a call as Python passes them to a fast function (the first `positional` of
/// `names` may come by position, the rest only by keyword), sorted into one slot per name; a
/// slot left out stays null. Python's own words for a call that does not fit.
/// @throws TypeError for too many arguments, an unknown or repeated name, or a missing one of
///         the first `required`
template <std::size_t N>
std::array<PyObject*, N> sort_arguments(const char* function, const std::array<const char*, N>& names,
                                        std::size_t positional, std::size_t required, PyObject* const* args,
                                        Py_ssize_t nargs, PyObject* kwnames) {
  std::array<PyObject*, N> slots{};
  const auto given = static_cast<std::size_t>(nargs);
  if (given > positional) {
    const std::string takes = required == positional
                                  ? std::to_string(positional)
                                  : "from " + std::to_string(required) + " to " + std::to_string(positional);
    raise(PyExc_TypeError, std::string(function) + "() takes " + takes + " positional arguments but " +
                               std::to_string(given) + " were given");
  }
  std::copy(args, args + given, slots.begin());
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t i = 0; i < keywords; ++i) {
    PyObject* const name = PyTuple_GET_ITEM(kwnames, i);
    std::size_t slot = 0;
    while (slot < N && PyUnicode_CompareWithASCIIString(name, names[slot]) != 0) {
      ++slot;
    }
    if (slot == N) {
      raise(PyExc_TypeError, std::string(function) + "() got an unexpected keyword argument " + repr(name));
    }
    if (slots[slot] != nullptr) {
      raise(PyExc_TypeError, std::string(function) + "() got multiple values for argument '" + names[slot] + "'");
    }
    slots[slot] = args[given + static_cast<std::size_t>(i)];
  }
  for (std::size_t slot = 0; slot < required; ++slot) {
    if (slots[slot] == nullptr) {
      raise(PyExc_TypeError, std::string(function) + "() missing required argument '" + names[slot] + "'");
    }
  }
  return slots;
}

/// Runs `body`, which returns a new Python object, for a function called from Python: null,
/// with the error set, when it throws.
template <typename Body>
PyObject* called_from_python(Body body) {
  try {
    return body().release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

// The functions are plain fast C functions of the module rather than pybind11's, which pickle
// by their name (as Dask sends them to its workers) and take their arguments with no dispatch.
PyObject* counts_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return called_from_python([&] {
    const auto [graph, max_k, modulus, nodes, threads, progress, array] = sort_arguments<7>(
        "counts", {"graph", "max_k", "modulus", "nodes", "threads", "progress", "array"}, 2, 1, args, nargs, kwnames);
    return counts(graph, max_k == nullptr ? Py_None : max_k, modulus, nodes == nullptr ? Py_None : nodes,
                  threads_argument(threads), progress == nullptr ? Py_None : progress, array_argument(array));
  });
}

PyObject* count_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return called_from_python([&] {
    const auto [graph, k, modulus, nodes, threads, progress] = sort_arguments<6>(
        "count", {"graph", "k", "modulus", "nodes", "threads", "progress"}, 2, 2, args, nargs, kwnames);
    return count(graph, k, modulus, nodes == nullptr ? Py_None : nodes, threads_argument(threads),
                 progress == nullptr ? Py_None : progress);
  });
}

PyObject* counts_many_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return called_from_python([&] {
    const auto [graphs, max_k, modulus, threads, progress, array] = sort_arguments<6>(
        "counts_many", {"graphs", "max_k", "modulus", "threads", "progress", "array"}, 2, 1, args, nargs, kwnames);
    return counts_many(graphs, max_k == nullptr ? Py_None : max_k, modulus, threads_argument(threads),
                       progress == nullptr ? Py_None : progress, array_argument(array));
  });
}

#define NOLONE_GRAPH_ARGUMENTS                                                                      \
  "\n"                                                                                              \
  "graph:   a networkx graph, or anything with `nodes` and `edges`, or an iterable of edge pairs\n" \
  "         (u, v); labels may be any hashable objects. Or one graph6 or sparse6 line (sparse6\n"   \
  "         starts with ':') as bytes or str, its >>graph6<< or >>sparse6<< header and its end\n"   \
  "         of line optional: its vertices are 0..n-1, every one counted, isolated ones too.\n"     \
  "         Each tree of the forest is counted, and the counts of the whole are the products\n"     \
  "         of theirs.\n"                                                                           \
  "modulus: counts are reduced modulo this number, 2 <= modulus <= 2**31 - 1, prime or not;\n"      \
  "         None gives exact counts.\n"                                                             \
  "nodes:   more vertices, such as those without an edge, which can only stay unchosen; not\n"      \
  "         with a graph6 or sparse6 line, which numbers every vertex.\n"                           \
  "threads: the threads the count runs on, the calling one included: 1 starts none, 0 takes\n"      \
  "         every processor the process may use; an exact count's primes go side by side,\n"        \
  "         long products' transforms at once. The answers are the same.\n"                         \
  "progress: None, or a callable told progress(done), done the share of the work done, 0 to 1,\n"  \
  "         from the calling thread, a few times a second at most while a large count runs;\n"     \
  "         what it raises stops the count and is raised.\n"                                        \
  "\n"                                                                                              \
  "Raises ValueError when the graph is not a forest, naming the first edge at fault by its\n"       \
  "labels (\"edge ('a', 'c') closes a cycle\"; a line's by its vertex numbers), for a directed\n"   \
  "graph or a multigraph, for a line that is not graph6 or sparse6, naming the byte at fault\n"     \
  "counted from 0 (\"byte 3: ...\"), and for a modulus out of range or negative threads;\n"         \
  "TypeError for arguments of the wrong type, and for nodes given with a line;\n"                   \
  "KeyboardInterrupt when Ctrl-C stops the count.\n"

// A docstring's first line and "--" give Python the signature (inspect.signature, help()).
constexpr const char* COUNTS_DOC =
    "counts($module, /, graph, max_k=None, *, modulus=1000000007, nodes=None, threads=1, progress=None,\n"
    "       array=False)\n"
    "--\n"
    "\n"
    "The counts for k = 0..min(max_k, n), n the number of vertices, as a list of ints: entry k is\n"
    "the number of ways to choose exactly k vertices so that every chosen vertex has a chosen\n"
    "neighbour. max_k=None gives every k, the whole polynomial; a negative max_k gives [].\n"
    "\n"
    "    >>> nolone.counts([(1, 2), (2, 3), (3, 4)])\n"
    "    [1, 0, 3, 2, 1]\n"
    "    >>> nolone.counts([(0, 1), (0, 2), (0, 3)], modulus=None, nodes=[4])\n"
    "    [1, 0, 3, 3, 1, 0]\n"
    "    >>> nolone.counts(b'Dh?')  # graph6: the path 0-1-2-3 and vertex 4\n"
    "    [1, 0, 3, 2, 1, 0]\n"
    "\n"
    "array:   True gives a 1-D NumPy array instead, of k = 0..max_k (0..n for max_k=None), zeros\n"
    "         past n: uint32 for counts modulo a number, uint64 for exact counts, OverflowError\n"
    "         for an exact count of 2**64 or more (those of a tree of at most 64 vertices fit).\n"
    "         NumPy is imported only then: ImportError without it.\n" NOLONE_GRAPH_ARGUMENTS;

constexpr const char* COUNT_DOC =
    "count($module, /, graph, k, *, modulus=1000000007, nodes=None, threads=1, progress=None)\n"
    "--\n"
    "\n"
    "The number of ways to choose exactly k vertices so that every chosen vertex has a chosen\n"
    "neighbour, as an int: 1 for k = 0, 0 for k < 0 or k beyond the number of vertices.\n"
    "\n"
    "    >>> nolone.count([(1, 2), (2, 3), (3, 4)], 2)\n"
    "    3\n" NOLONE_GRAPH_ARGUMENTS;

constexpr const char* COUNTS_MANY_DOC =
    "counts_many($module, /, graphs, max_k=None, *, modulus=1000000007, threads=1, progress=None,\n"
    "            array=False)\n"
    "--\n"
    "\n"
    "counts(graph, max_k, modulus=modulus) for each graph of an iterable, as a list of lists, in\n"
    "one batch: the graphs are read first, then counted without the GIL, spread over `threads`\n"
    "threads (the calling one included; 0 takes every processor), each graph on one. A graph is\n"
    "anything counts takes: a networkx graph, an edge list, a graph6 or sparse6 line.\n"
    "\n"
    "    >>> nolone.counts_many([[(0, 1)], b':Cdv', [(1, 2), (2, 3)]])\n"
    "    [[1, 0, 1], [1, 0, 3, 2, 1], [1, 0, 2, 1]]\n"
    "    >>> nolone.counts_many([[(0, 1)], b':Cdv', [(1, 2), (2, 3)]], array=True)\n"
    "    array([[1, 0, 1, 0, 0],\n"
    "           [1, 0, 3, 2, 1],\n"
    "           [1, 0, 2, 1, 0]], dtype=uint32)\n"
    "\n"
    "progress: None, or a callable told progress(done, graphs_done, graphs), from the calling\n"
    "          thread, a few times a second at most and once at the end; what it raises stops\n"
    "          the batch and is raised.\n"
    "array:   True gives a 2-D NumPy array instead, a row for each graph, its columns k = 0..max_k\n"
    "         (0..the largest n for max_k=None), zeros past a graph's n: uint32 for counts modulo\n"
    "         a number, uint64 for exact counts, OverflowError for an exact count of 2**64 or more\n"
    "         (those of trees of at most 64 vertices fit). Made from the counts without an int\n"
    "         for each. NumPy is imported only then: ImportError without it.\n"
    "\n"
    "Raises ValueError (TypeError, OverflowError) as counts does, its text starting with the\n"
    "index of the first graph at fault (\"graph 3: edge (1, 2) closes a cycle\"), and\n"
    "KeyboardInterrupt when Ctrl-C stops the batch.\n";

constexpr const char* MODULE_DOC = R"(Counts of the ways to choose vertices of a forest so that none is left alone.

For a forest (a graph without cycles) and a number k, nolone counts the ways to choose exactly
k vertices so that every chosen vertex has at least one chosen neighbour: no chosen vertex is
left alone. counts(graph) gives that count for every k from 0 to the number of vertices, and
count(graph, k) for one k; both reduce modulo 1000000007 unless given another modulus, or
modulus=None for exact counts. A graph is a networkx graph or an iterable of edges (u, v), with
any hashable labels; the vertices are those the edges name, plus any given as `nodes`. Or it is
one graph6 or sparse6 line, as bytes or str, on the vertices 0..n-1, as networkx.to_graph6_bytes
and networkx.to_sparse6_bytes write them. A forest is counted as a whole. On the path a-b-c-d
the pairs {a, b}, {b, c} and {c, d} qualify, the triples {a, b, c} and {b, c, d}, and all four
vertices:

    >>> import nolone
    >>> nolone.counts([("a", "b"), ("b", "c"), ("c", "d")])
    [1, 0, 3, 2, 1]
    >>> nolone.count([(1, 2), (2, 3), (3, 4)], 2)
    3
    >>> nolone.counts(":Cdv")  # sparse6: the same path on 0..3
    [1, 0, 3, 2, 1]

The counting runs without the GIL, so other threads go on meanwhile, and Ctrl-C stops it.)";

PyMethodDef functions[] = {
    {"counts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(counts_entry)), METH_FASTCALL | METH_KEYWORDS,
     COUNTS_DOC},
    {"count", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(count_entry)), METH_FASTCALL | METH_KEYWORDS,
     COUNT_DOC},
    {"counts_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(counts_many_entry)),
     METH_FASTCALL | METH_KEYWORDS, COUNTS_MANY_DOC},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PYBIND11_MODULE(_nolone, module) {
  module.doc() = MODULE_DOC;
  module.attr("__version__") = nolone::version();
  if (PyModule_AddFunctions(module.ptr(), functions) != 0) {
    throw py::error_already_set();
  }
  add_census_function(module);
}
