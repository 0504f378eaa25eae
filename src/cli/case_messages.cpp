// The messages of the case loop: where a case went wrong, and how.
#include "cli/case_messages.hpp"

#include <algorithm>
#include <cstring>

namespace nolone {

std::string where(const IntReader& input, Place place) {
  return input.name() + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure(const IntReader& input) { return input.name() + ": " + std::strerror(input.read_errno()); }

// Picks the wording by whether the input has yielded a byte: with none read, the failure belongs
// to the input as a whole and no case number is added.
std::string read_failure(const IntReader& input, long case_number) {
  if (input.bytes_read() == 0) {
    return read_failure(input);
  }
  return input.name() + ": " + case_prefix(case_number) + std::strerror(input.read_errno());
}

// Only appends an "s", so the noun must form its plural that way; a count of 0 takes the plural
// too.
std::string plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// `edge` counts from 1, so `edge - 1` edges are complete when this one fails: edge 3 of a case
// with n = 5 gives "after 2 of 4 edges". The place and the token's text come from the input's
// current state, so call this before reading another token.
std::string describe_bad_end(const IntReader& input, Token token, int end, int edge, int n, long case_number) {
  const std::string at = where(input, input.place()) + case_prefix(case_number);
  const std::string edges_read = "after " + std::to_string(edge - 1) + " of " + std::to_string(n - 1) + " edges";
  const std::string edge_name = "edge " + std::to_string(edge) + ": ";
  switch (token) {
    // The one case that uses `end`: the token parsed as an integer but is no slot. The other
    // messages quote the token's text or none.
    case Token::number:
      return at + edge_name + "vertex " + std::to_string(end) + " is outside 0.." + std::to_string(n);
    case Token::end:
      return at + "input ends " + edges_read;
    case Token::not_a_number:
      return at + "'" + input.shown_token() + "' is not a number, " + edges_read;
    case Token::out_of_range:
      return at + edge_name + "'" + input.shown_token() + "' does not fit a 32-bit integer";
    // Leaves the switch for read_failure, which names no line or column.
    case Token::read_error:
      break;
  }
  return read_failure(input, case_number);
}

std::string describe_graph_fault(ForestFault fault, const ReadEdge& edge, CaseSource source) {
  if (source == CaseSource::parents) {
    // Edge (v, parent) on the vertices from 0, which the array numbers from 1.
    const std::string vertex = std::to_string(edge.first + 1);
    const std::string parent = std::to_string(edge.second + 1);
    switch (fault) {
      case ForestFault::loop:
        return "vertex " + vertex + " is its own parent";
      // A parent array gives each vertex one entry, so the same edge can come twice only when two
      // vertices name each other, such as 2 with parent 5 and 5 with parent 2.
      case ForestFault::repeated_edge:
        return "vertex " + vertex + "'s parent " + parent + " has vertex " + vertex + " as its parent";
      case ForestFault::cycle:
      case ForestFault::vertex_out_of_range:
        break;
    }
    return "vertex " + vertex + "'s parent " + parent + " closes a cycle";
  }
  // Vertices keep their numbers here, with no shift by 1 as for parent arrays.
  const std::string named = "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second);
  switch (fault) {
    case ForestFault::loop:
      return named + " joins vertex " + std::to_string(edge.first) + " to itself";
    case ForestFault::repeated_edge:
      return named + " repeats an earlier edge";
    case ForestFault::cycle:
    case ForestFault::vertex_out_of_range:
      break;
  }
  return named + " closes a cycle";
}

std::string describe_vertex_0(const IntReader& input, std::span<const ReadEdge> edges, std::span<const Place> places,
                             long case_number) {
  const auto first =
      std::find_if(edges.begin(), edges.end(), [](const ReadEdge& e) { return e.first == 0 || e.second == 0; });
  // One index serves both lists, so `places` must run parallel to `edges`. If no edge named vertex
  // 0, it would equal edges.size() and the reads below would go past the end.
  const auto index = static_cast<std::size_t>(first - edges.begin());
  return where(input, places[index]) + case_prefix(case_number) + "edge " + std::to_string(index + 1) + ": " +
         std::to_string(first->first) + "-" + std::to_string(first->second) +
         " uses vertex 0, which --strict does not allow";
}

}  // namespace nolone
