// The messages of the case loop: each names the input, the place, the case and the fault, as in
// "trees.txt:12:5: case 3: edge 2: vertex 9 is outside 0..4", without the "nolone: " prefix.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "cli/text_io.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// Where a case's edges come from, which tells what is counted and how vertices are named.
enum class CaseSource {
  header,   ///< a case's header and edge list: the tree of vertex 1 of slots 0..N
  graph6,   ///< a graph6 or sparse6 line: the whole forest on 0..n − 1, named so
  parents,  ///< a parent array: the whole forest, vertex v named v + 1
};

/// An edge as read: two vertex slots of the case.
using ReadEdge = std::pair<int, int>;

/// The input's name and the place of a token, as messages begin: "trees.txt:12:5: ".
std::string where(const IntReader& input, Place place);

/// "case 3: ".
std::string case_prefix(long case_number);

/// The input's name and why its last read failed.
std::string read_failure(const IntReader& input);

/// As read_failure, naming case `case_number` too where the input had yielded something before:
/// a read that fails in mid-input cuts that case. "trees.txt: case 3: Input/output error".
std::string read_failure(const IntReader& input, long case_number);

/// "1 case", "2 cases".
std::string plural(long count, const char* noun);

/// What went wrong with the token just read for one end of edge `edge` of a case of `n` vertices,
/// which is not a vertex slot 0..n: the place of the token (or of the end of the input), the case
/// and the fault. A failed read names the input and the case (see read_failure).
[[gnu::cold]] std::string describe_bad_end(const IntReader& input, Token token, int end, int edge, int n,
                                           long case_number);

/// Why the edges of a graph's line are no forest, with `edge`, the edge at fault as the line gives
/// it, named as the line's format numbers vertices: "edge 2-5 closes a cycle", "vertex 3 is its own
/// parent".
[[gnu::cold]] std::string describe_graph_fault(ForestFault fault, const ReadEdge& edge, CaseSource source);

/// The first edge that names vertex 0, which --strict refuses, told with its place.
/// Assumes one does.
[[gnu::cold]] std::string describe_vertex_0(const IntReader& input, std::span<const ReadEdge> edges,
                                            std::span<const Place> places, long case_number);

}  // namespace nolone
