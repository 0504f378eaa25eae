// Answering one case read whole: its forest counted by the library, its line written.
#pragma once

#include <cstdint>
#include <vector>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/case_messages.hpp"
#include "cli/options.hpp"
#include "cli/out_of_memory.hpp"
#include "cli/text_io.hpp"
#include "memory/huge_pages.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// A case read whole, its edges with it.
struct ReadCase {
  long number = 0;                ///< over the whole run, from 1
  int n = 0;                      ///< N as its header gives it
  int k = 0;                      ///< K as counted: N with `whole`
  std::uint64_t header_line = 0;  ///< where its header stands, for with_case
  std::span<const ReadEdge> edges;
  std::span<const Place> places;  ///< where each edge begins (or, on a graph's line, ends), to
                                  ///< name one at fault
  CaseSource source = CaseSource::header;
  /// A graph's line, in place of `places`: where each edge ends, from the line's first byte,
  /// which stands at column `first_column` of `header_line`.
  std::span<const std::size_t> edge_offsets;
  std::uint64_t first_column = 1;
};

/// `read_case` as a report of memory running out names it: a case by its number, N and
/// `header_k`, a graph by its line. `input_name` must outlive the result.
CaseInProgress case_in_progress(const ReadCase& read_case, const std::string& input_name, int header_k,
                                LineWriter* output);

/// What the cases of one input share when they are answered.
struct AnswerSettings {
  const Options* options = nullptr;
  /// The input, for messages, which read nothing but its name: a case may be answered on one
  /// thread while the input is read on another.
  const IntReader* input = nullptr;
  /// The input as with_case names it at the start of answer lines.
  std::string_view label;
};

/// Writes what starts every answer line: with with_case, "LABEL:LINE:" of the case's header.
void start_answer(const AnswerSettings& settings, std::uint64_t header_line, LineWriter& output);

/// The lists that hold exactly one case's edges and their places, which answering it may take
/// or free: a large case's are, before its count needs memory of its own. Null where they hold
/// other cases' too.
struct CaseLists {
  HugeVector<ReadEdge>* edges = nullptr;
  HugeVector<Place>* places = nullptr;
};

/// Counts the tree of vertex 1 of `read_case` (a graph's whole forest) on `counter` and writes its answer line on
/// `output`: the count for K, or with `all` or `whole` the counts for k = 0..min(K, N), modulo
/// the modulus or exactly. Every count is made before any of the line is written, but for a
/// graph's counts past its vertices with an edge: those are 0, and written as they are made.
/// @param lists  the lists of the case's edges and places, when they hold no other case's
/// @param failure  empty; left so, having written the line, or set to what was wrong with the
///                 case, having written nothing: its edges are no forest, --strict refuses them,
///                 or its exact counts are out of reach
/// Throws std::bad_alloc when memory runs out, and Cancelled when the counter's control stops it.
void answer_read_case(Counter& counter, const ReadCase& read_case, const AnswerSettings& settings, LineWriter& output,
                      CaseLists lists, std::string& failure);

}  // namespace nolone
