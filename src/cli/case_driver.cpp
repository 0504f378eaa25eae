// The case loop: reading each case, checking that its edges form a forest, and answering it.
#include "cli/case_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/case_values.hpp"
#include "engine/exact_count.hpp"
#include "engine/huge_pages.hpp"
#include "cli/out_of_memory.hpp"
#include "cli/progress.hpp"
#include "engine/subtree_count.hpp"
#include "engine/tree_order.hpp"

namespace nolone {

Modulus MOD{DEFAULT_MODULUS};
int N;
int K;
PagedSlots sons;

namespace {

/// The largest N: vertex numbers 0..N must fit a 32-bit signed integer, and one more than N too.
constexpr int LARGEST_N = 2147483646;

/// The edges of the current case as read, and where each began: only a case whose edges turn out
/// not to form a forest looks at them again, to name the first edge at fault.
struct Edge {
  int u;
  int v;
};
HugeVector<Edge> edges;
HugeVector<Place> edge_places;

/// The input's name and the place of a token, as messages begin.
std::string where(const IntReader& input, Place place) {
  return input.name() + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure(const IntReader& input) { return input.name() + ": " + std::strerror(input.read_errno()); }

std::string plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// What went wrong with the token just read for one end of edge `edge`, which is not a vertex
/// slot 0..N: the place of the token (or of the end of the input), the case and the fault. A
/// failed read names only the input.
[[gnu::cold, gnu::noinline]] std::string describe_bad_end(const IntReader& input, Token token, int end, int edge,
                                                          long case_number) {
  const std::string at = where(input, input.place()) + case_prefix(case_number);
  const std::string edges_read = "after " + std::to_string(edge - 1) + " of " + std::to_string(N - 1) + " edges";
  const std::string edge_name = "edge " + std::to_string(edge) + ": ";
  switch (token) {
    case Token::number:
      return at + edge_name + "vertex " + std::to_string(end) + " is outside 0.." + std::to_string(N);
    case Token::end:
      return at + "input ends " + edges_read;
    case Token::not_a_number:
      return at + "'" + input.shown_token() + "' is not a number, " + edges_read;
    case Token::out_of_range:
      return at + edge_name + "'" + input.shown_token() + "' does not fit a 32-bit integer";
    case Token::read_error:
      break;
  }
  return read_failure(input);
}

/// The first of the first `count` edges whose ends earlier edges already join (a loop joins a
/// vertex to itself), told with its place, or "" when those edges form a forest. It works over
/// the distinct vertex numbers the edges name, not over the slots, so that its memory follows
/// the edges read, whatever numbers they name and however large N is.
/// Time: O(count · log count) to number the vertices named, O(count · α) for disjoint sets
/// joined by size with paths halved, and O(count) more to tell a repeated edge from a cycle.
[[gnu::cold, gnu::noinline]] std::string first_bad_edge(const IntReader& input, std::size_t count, long case_number) {
  std::vector<int> named;
  named.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    named.push_back(edges[i].u);
    named.push_back(edges[i].v);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  const auto index_of = [&](int v) {
    return static_cast<std::uint32_t>(std::lower_bound(named.begin(), named.end(), v) - named.begin());
  };
  // Each named vertex starts as a set of its own; a root links to itself. Fewer than 2^32
  // vertices are named, as fewer than 2^31 edges are read.
  std::vector<std::uint32_t> link(named.size());
  std::iota(link.begin(), link.end(), std::uint32_t{0});
  std::vector<std::uint32_t> set_size(named.size(), 1);
  const auto find_root = [&](std::uint32_t v) {
    while (link[v] != v) {
      link[v] = link[link[v]];
      v = link[v];
    }
    return v;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const int u = edges[i].u;
    const int v = edges[i].v;
    std::uint32_t u_root = find_root(index_of(u));
    std::uint32_t v_root = find_root(index_of(v));
    if (u_root != v_root) {
      if (set_size[u_root] < set_size[v_root]) {
        std::swap(u_root, v_root);
      }
      link[v_root] = u_root;
      set_size[u_root] += set_size[v_root];
      continue;
    }
    std::string fault = "edge " + std::to_string(i + 1) + ": ";
    if (u == v) {
      fault += "joins vertex " + std::to_string(u) + " to itself";
    } else {
      const bool repeated = std::any_of(edges.begin(), edges.begin() + static_cast<long>(i), [&](const Edge& e) {
        return (e.u == u && e.v == v) || (e.u == v && e.v == u);
      });
      fault +=
          std::to_string(u) + "-" + std::to_string(v) + (repeated ? " repeats an earlier edge" : " closes a cycle");
    }
    return where(input, edge_places[i]) + case_prefix(case_number) + fault;
  }
  return "";
}

/// Reads the N−1 edges of the current case, then enters them into `sons`.
/// @return true, or false with what was wrong in `problem`: the place, the case and the fault
///         (a failed read names only the input). When several things are wrong, the first in
///         the input is told.
/// Memory: until all N−1 edges are read, 24 bytes an edge read (up to twice that while the lists
/// grow), and as much again to name an edge at fault, where an edge takes at least 4 bytes of
/// input. Only then are the slots readied, when N too is bounded by the input.
bool read_edges(IntReader& input, long case_number, std::string& problem) {
  edges.clear();
  edge_places.clear();
  // Room for the edges the header announces, up to a million: the room is only reserved, and a
  // header that claims more than the input holds costs no memory it does not use.
  const auto expected = static_cast<std::size_t>(std::min(N - 1, 1 << 20));
  edges.reserve(expected);
  edge_places.reserve(expected);
  const auto read_end = [&](int& end, int edge) {
    const Token token = input.next(end);
    // One unsigned comparison checks both bounds.
    if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(N)) [[likely]] {
      return true;
    }
    problem = describe_bad_end(input, token, end, edge, case_number);
    // An edge before the bad token may already have closed a cycle: that comes first.
    if (std::string earlier = first_bad_edge(input, edges.size(), case_number); !earlier.empty()) {
      problem = std::move(earlier);
    }
    return false;
  };
  for (int edge = 1; edge < N; ++edge) {
    int u = 0;
    int v = 0;
    if (!read_end(u, edge)) {
      return false;
    }
    edge_places.push_back(input.place());
    if (!read_end(v, edge)) {
      return false;
    }
    edges.push_back({u, v});
  }
  sons.reset(N);
  // Each edge joins its ends' neighbour counts and XORs in a loop of its own: with random vertex
  // numbers every update misses the caches, and apart from the reading, many of them are under
  // way at once. Measured 30 % less time on a random tree of a million vertices.
  for (const auto& [u, v] : edges) {
    VertexSlot& u_slot = sons.touch(u);
    ++u_slot.neighbours;
    u_slot.neighbour_xor ^= static_cast<std::uint32_t>(v);
    VertexSlot& v_slot = sons.touch(v);
    ++v_slot.neighbours;
    v_slot.neighbour_xor ^= static_cast<std::uint32_t>(u);
  }
  return true;
}

/// Gives back the memory of a large case's edge lists, no longer needed once its edges are known
/// to form a forest, before the counting needs memory of its own: a random tree of a million
/// vertices peaks at 44 MiB instead of 58. Small lists are kept for the next case.
void release_large_edge_lists() {
  if (edges.capacity() > (1U << 16)) {
    HugeVector<Edge>().swap(edges);
    HugeVector<Place>().swap(edge_places);
  }
}

/// Writes the current case's answer: the count for K, or with `all` or `whole` those for k = 0..min(K, N)
/// on one line, modulo MOD or exactly. Changes K when `all`, and MOD when exact.
/// @param slot_0_alone  whether no edge of the case names slot 0
/// @return true, or false, having written nothing, when exact counts are out of reach
/// Assumes the case's forest is peeled.
bool answer_case(const Options& options, bool slot_0_alone, LineWriter& output) {
  int first_k = 0;
  if (!options.all && !options.whole) {
    if (const int answer = answer_without_counting(slot_0_alone); answer >= 0) {
      output.write_line(static_cast<std::uint64_t>(answer));
      return true;
    }
    first_k = K;
  } else if (K < 0) {
    output.put_char('\n');
    return true;
  } else {
    K = std::min(K, N);
  }
  place_tree(counts_along_heavy_paths());
  if (options.exact) {
    return answer_exactly(first_k, output);
  }
  count_tree();
  for (int k = first_k; k <= K; ++k) {
    if (k > first_k) {
      output.put_char(' ');
    }
    output.put_number(root_count(k));
  }
  output.put_char('\n');
  return true;
}

/// A case's header as read: N and K before anything caps them, and where N stands.
struct CaseHeader {
  int n = 0;
  int k = 0;
  Place place;
};

/// What is wrong with a case whose vertex 1's tree does not hold every vertex 1..N: how many of
/// them it holds, whether it holds slot 0 instead, and the first vertex of 1..N outside it.
/// Assumes the case's forest is peeled and slot 0 has an edge: its N−1 edges on the N + 1 slots
/// then make exactly two trees, one of them vertex 1's. Lays vertex 1's tree out.
/// Time: O(N).
[[gnu::cold, gnu::noinline]] std::string describe_partial_tree() {
  place_tree(false);
  const bool holds_slot_0 = sons[0].position != NO_POSITION;
  const int held = subtree_size_at[0] - (holds_slot_0 ? 1 : 0);
  // The tree holds vertex 1 and fewer than N of 1..N, so one of 2..N is outside it: N, when
  // none before it is. A page never made holds no vertex of the tree.
  int outside = 2;
  for (; outside < N; ++outside) {
    const VertexSlot* const page = sons.page(static_cast<std::size_t>(outside >> PagedSlots::PAGE_BITS));
    if (page == nullptr || page[outside & (PagedSlots::PAGE_SLOTS - 1)].position == NO_POSITION) {
      break;
    }
  }
  return "vertex 1's tree holds " + std::to_string(held) + " of the vertices 1.." + std::to_string(N) +
         (holds_slot_0 ? " and vertex 0" : "") + "; vertex " + std::to_string(outside) + " is outside it" +
         (holds_slot_0 ? "" : ", with vertex 0");
}

}  // namespace

RunResult run_cases(IntReader& input, LineWriter& output, const Options& options, long& cases_done) {
  RunResult result;
  MOD = Modulus(options.exact ? DEFAULT_MODULUS : options.modulus);
  std::string problem;
  while (!output.failed()) {
    const long case_number = cases_done + 1;
    progress::case_begins(case_number);
    CaseHeader header;
    Token token = input.next(header.n);
    header.place = input.place();
    const bool n_read = token == Token::number;
    const bool n_in_range = header.n >= 1 && header.n <= LARGEST_N;
    if (n_read) {
      token = input.next(header.k);
    }
    // A header is looked at once it yields two numbers, in range or not; then a bad N is its
    // first fault.
    if (n_read && !n_in_range && (token == Token::number || token == Token::out_of_range)) {
      result.message = where(input, header.place) + case_prefix(case_number) +
                       "header: N = " + std::to_string(header.n) + " is outside 1.." + std::to_string(LARGEST_N);
      result.exit_status = 1;
      break;
    }
    if (token != Token::number) {
      // A header that does not yield two integers ends the input: silently at its end, with a
      // warning at a word, as an error when bad. Strictly, only the end of the input before a
      // header ends it well.
      const std::string at = where(input, input.place()) + case_prefix(case_number);
      if (token == Token::out_of_range) {
        result.message = at + "header: '" + input.shown_token() + "' does not fit a 32-bit integer";
        result.exit_status = 1;
      } else if (token == Token::read_error) {
        result.message = read_failure(input);
        result.exit_status = 1;
      } else if (token == Token::not_a_number && options.strict) {
        result.message = at + "header: '" + input.shown_token() + "' is not a number";
        result.exit_status = 1;
      } else if (token == Token::not_a_number) {
        result.message = where(input, input.place()) + "warning: stopped at '" + input.shown_token() +
                         "', which is not a number; " + plural(cases_done, "case") + " answered";
      } else if (n_read && options.strict) {
        result.message = at + "input ends inside the header";
        result.exit_status = 1;
      }
      break;
    }
    N = header.n;
    K = options.whole ? N : header.k;
    case_in_progress = {&input.name(), case_number, header.n, header.k, &output};
    try {
      if (!read_edges(input, case_number, problem)) {
        result.message = problem;
        result.exit_status = 1;
        break;
      }
      const bool slot_0_alone = !sons.page(0) || sons[0].neighbours == 0;
      if (!peel_forest()) {
        result.message = first_bad_edge(input, edges.size(), case_number);
        result.exit_status = 1;
        break;
      }
      if (options.strict && !slot_0_alone) {
        result.message = where(input, header.place) + case_prefix(case_number) + describe_partial_tree();
        result.exit_status = 1;
        break;
      }
      release_large_edge_lists();
      if (!answer_case(options, slot_0_alone, output)) {
        result.message = input.name() + ": " + case_prefix(case_number) + "exact counts of a tree of " +
                         std::to_string(subtree_size_at[0]) + " vertices are out of reach";
        result.exit_status = 1;
        break;
      }
    } catch (const std::bad_alloc&) {
      result.message = out_of_memory_message();
      result.exit_status = 1;
      break;
    }
    ++cases_done;
  }
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
    result.exit_status = 1;
  }
  case_in_progress = {};
  return result;
}

}  // namespace nolone
