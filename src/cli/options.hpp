// What the command line asks of every case.
#pragma once

#include <cstdint>

#include "nolone/nolone.hpp"

namespace nolone {

/// How an input is read.
enum class InputFormat {
  automatic,  ///< told from the input's first bytes: graph6 or sparse6 lines, else cases
  cases,      ///< headers 'N K' and their edges
  graph6,     ///< a graph6 or sparse6 graph a line
  sparse6,    ///< as graph6: a line tells which it is by its first byte
  parents,    ///< a parent array a line
};

/// What the command line asks of every case.
struct Options {
  bool all = false;                         ///< every count for k = 0..min(K, N), not only k = K
  bool whole = false;                       ///< every count for k = 0..N, whatever K is
  bool exact = false;                       ///< exact counts instead of residues
  bool strict = false;                      ///< input must be exactly a sequence of whole cases
  bool keep_going = false;                  ///< go on after a bad case, its answer line left empty
  bool with_case = false;                   ///< start each answer line with "FILE:LINE:" of its header
  std::uint32_t modulus = default_modulus;  ///< 2..2^31−1; ignored when `exact`
  InputFormat format = InputFormat::automatic;
  /// Edges read over a run before its threads start, unless a case of PIPELINE_CASE_EDGES starts
  /// them first: fewer take less time to count than the threads take to start (200 trees of
  /// 204 vertices, 8 ms on one thread, took 1.3 times the CPU time with the threads from the
  /// start). 0 starts them at the first case.
  std::uint64_t threads_after_edges = std::uint64_t{1} << 16;
  int jobs = 1;                             ///< threads that count: cases side by side, and the
                                            ///< pieces of a large case
};

}  // namespace nolone
