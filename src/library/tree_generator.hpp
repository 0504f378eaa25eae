// nauty's tree generator run inside the process: every tree on n vertices (or one part of them,
// within bounds on the degree and the diameter), each handed to a visitor as a parent array.
// Time: about 15 ns a tree of 22 vertices, the visitor's work apart.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>

namespace nolone {

/// The trees asked of the generator.
struct TreeRequest {
  int n = 1;                        ///< 1..largest_generated
  int part = 0;                     ///< 0..parts − 1
  int parts = 1;                    ///< at least 1
  std::optional<int> max_degree;    ///< at least 0; none: any degree
  std::optional<int> min_diameter;  ///< at least 0; none: no bound
  std::optional<int> max_diameter;  ///< at least 0; none: no bound
};

/// The most vertices the generator makes trees of.
inline constexpr int largest_generated = 128;

/// Checks every field of `request` as the generator would, before it runs: the generator ends
/// the process at a bad argument.
/// @throws std::invalid_argument naming the field: "n must lie in 1..128, not 0", "parts must
///         be at least 1, not 0", "part must lie in 0..2, not 3", "the maximum degree must be at
///         least 0, not -1", "the least diameter must be at least 0, not -1", "the greatest
///         diameter must be at least 0, not -1"
void check_tree_request(const TreeRequest& request);

/// Told each tree: `parents` holds n entries, entry i (from 0) the parent of vertex i + 1 of the
/// vertices 1..n, 0 for the root, vertex 1. The generator numbers the vertices as a walk from the
/// root meets them: the parent of vertex j is j − 1 or an ancestor of j − 1, so that each
/// subtree is one run of numbers. From one tree to the next it changes the array from some entry
/// on, most often only its last few. Returns false to stop the generator there.
using TreeVisitor = bool (*)(void* context, std::span<const int> parents);

/// What a run of the generator did.
struct TreeRun {
  std::uint64_t generated = 0;  ///< the trees it made
  bool stopped = false;         ///< whether the visitor stopped it
};

/// Runs the generator for `request`, each tree handed to `visit` with `context`, in the
/// generator's order. Bounds that no tree on n vertices meets, and the parts past the first for
/// n ≤ 3, where the generator would make its one tree in every part, make no tree. One run to a
/// process at a time: the generator keeps its state in file-scope variables and hands its trees
/// on with no pointer of the caller's, so the run's visitor is held in one pointer of this
/// module's while it runs.
/// @throws std::invalid_argument as check_tree_request; CensusBusy while another run is going on
///         in the process, on any thread
TreeRun generate_trees(const TreeRequest& request, TreeVisitor visit, void* context);

}  // namespace nolone
