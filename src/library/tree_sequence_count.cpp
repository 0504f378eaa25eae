// Counts of trees that follow one another, each counted again only where it changed.
#include "library/tree_sequence_count.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "arith/cpu_features.hpp"
#include "library/row_lanes.hpp"

namespace nolone {

namespace {

constexpr std::size_t LANES = 4;

}  // namespace

/// The count itself, in words of `Word`, an entry of three rows in the lanes of `Entry`. Every
/// entry wraps modulo 2^bits, and the counts come out exact where the true ones are below it,
/// as every count of k of n vertices is, below C(n, k) < 2^n, for n up to the words' bits.
struct SequenceKernel {
  template <typename Word, typename Entry>
  [[gnu::always_inline]] static inline void count(TreeSequenceCount& state, Word* rows, int first) {
    const int n = state.n_;
    const std::size_t room = LANES * (static_cast<std::size_t>(n) + 1);
    // A vertex alone: U = 1, A = x, Z = x.
    static constexpr Word ALONE[2 * LANES] = {1, 0, 0, 0, 0, 1, 1, 0};
    const auto rows_through = [&](int v) { return rows + room * static_cast<std::size_t>(v); };
    const auto own_rows = [&](int v) -> const Word* {
      const int last = state.last_child_[static_cast<std::size_t>(v)];
      return last < 0 ? ALONE : rows_through(last);
    };
    // The open path: from the root down to the vertex before the first changed, whose subtrees
    // may have changed (each vertex's parent is the vertex before it or one of its ancestors, so
    // every vertex below the first changed that gained or lost one lies on it), with their
    // children up to the path's next vertex, which stand as they were.
    int depth = 0;
    for (int v = first - 1; v >= 0; v = state.parent_[static_cast<std::size_t>(v)]) {
      state.open_[static_cast<std::size_t>(depth++)] = v;
    }
    std::reverse(state.open_.begin(), state.open_.begin() + depth);
    for (int i = 0; i + 1 < depth; ++i) {
      state.last_child_[static_cast<std::size_t>(state.open_[static_cast<std::size_t>(i)])] =
          state.open_[static_cast<std::size_t>(i) + 1];
    }
    state.last_child_[static_cast<std::size_t>(first - 1)] = -1;
    // Closes u, whose subtree is whole: its parent's rows through u, from those through the
    // sibling before it, times what u's rows bring.
    const auto close = [&](int u) {
      const auto at = static_cast<std::size_t>(u);
      const int last = state.last_child_[at];
      const int size = last < 0 ? 1 : state.size_through_[static_cast<std::size_t>(last)];
      state.size_[at] = size;
      const Word* const own = own_rows(u);
      std::array<Entry, TreeSequenceCount::LARGEST + 1> factor;
      for (int j = 0; j <= size; ++j) {
        child_factor(own + LANES * static_cast<std::size_t>(j), factor[static_cast<std::size_t>(j)]);
      }
      Word* const into = rows_through(u);
      const int before = state.sibling_before_[at];
      if (before < 0) {
        // The parent alone, [1, x, x], times the factor: its first lane as it stands, the
        // others one place up.
        Entry below{};
        Entry entry;
        for (int j = 0; j <= size; ++j) {
          one_place_up(factor[static_cast<std::size_t>(j)], below, entry);
          std::memcpy(into + LANES * static_cast<std::size_t>(j), &entry, sizeof entry);
          below = factor[static_cast<std::size_t>(j)];
        }
        one_place_up(Entry{}, below, entry);
        std::memcpy(into + LANES * (static_cast<std::size_t>(size) + 1), &entry, sizeof entry);
        state.size_through_[at] = 1 + size;
        return;
      }
      const Word* const so_far = rows_through(before);
      const int reach = state.size_through_[static_cast<std::size_t>(before)];
      std::array<Entry, TreeSequenceCount::LARGEST + 1> taken;
      std::memcpy(taken.data(), so_far, sizeof(Entry) * (static_cast<std::size_t>(reach) + 1));
      // Each entry of the product summed in a register and stored once.
      for (int place = 0; place <= reach + size; ++place) {
        Entry sum{};
        for (int i = std::max(0, place - size); i <= std::min(place, reach); ++i) {
          sum += taken[static_cast<std::size_t>(i)] * factor[static_cast<std::size_t>(place - i)];
        }
        std::memcpy(into + LANES * static_cast<std::size_t>(place), &sum, sizeof sum);
      }
      state.size_through_[at] = reach + size;
    };
    for (int j = first; j < n; ++j) {
      const int parent = state.parent_[static_cast<std::size_t>(j)];
      while (state.open_[static_cast<std::size_t>(depth) - 1] != parent) {
        close(state.open_[static_cast<std::size_t>(--depth)]);
      }
      state.sibling_before_[static_cast<std::size_t>(j)] = state.last_child_[static_cast<std::size_t>(parent)];
      state.last_child_[static_cast<std::size_t>(parent)] = j;
      state.last_child_[static_cast<std::size_t>(j)] = -1;
      state.open_[static_cast<std::size_t>(depth++)] = j;
    }
    while (depth > 1) {
      close(state.open_[static_cast<std::size_t>(--depth)]);
    }
    // The tree's count at its root, unchosen or chosen with a chosen child: U + A − Z.
    const Word* const root = own_rows(0);
    for (int k = 0; k <= n; ++k) {
      const Word* const entry = root + LANES * static_cast<std::size_t>(k);
      state.counts_[static_cast<std::size_t>(k)] = static_cast<Word>(entry[0] + entry[1] - entry[2]);
    }
  }
};

namespace {

// With AVX2 the 32-bit lanes multiply in one instruction, where SSE2 takes several; the 64-bit
// lanes use the wider registers.
[[gnu::target("avx2")]] void count_avx2(TreeSequenceCount& state, std::uint32_t* rows, int first) {
  SequenceKernel::count<std::uint32_t, Lanes32>(state, rows, first);
}

[[gnu::target("avx2")]] void count_avx2(TreeSequenceCount& state, std::uint64_t* rows, int first) {
  SequenceKernel::count<std::uint64_t, Lanes64>(state, rows, first);
}

void count_plain(TreeSequenceCount& state, std::uint32_t* rows, int first) {
  SequenceKernel::count<std::uint32_t, Lanes32>(state, rows, first);
}

void count_plain(TreeSequenceCount& state, std::uint64_t* rows, int first) {
  SequenceKernel::count<std::uint64_t, Lanes64>(state, rows, first);
}

}  // namespace

void TreeSequenceCount::make_room(int n) {
  n_ = n;
  wide_ = n > 32;
  avx2_ = cpu_has_avx2();
  const std::size_t room = LANES * (static_cast<std::size_t>(n) + 1) * static_cast<std::size_t>(n);
  if (wide_) {
    wide_rows_.assign(room, 0);
  } else {
    narrow_rows_.assign(room, 0);
  }
}

std::span<const std::uint64_t> TreeSequenceCount::count(std::span<const int> parents, int first_changed) {
  const int n = static_cast<int>(parents.size());
  if (n != n_ || first_changed <= 0) {
    if (n != n_) {
      make_room(n);
    }
    // Counted whole: from the root's first child on.
    first_changed = 1;
    parent_[0] = -1;
  }
  const std::span<const std::uint64_t> counts(counts_.data(), static_cast<std::size_t>(n) + 1);
  if (first_changed >= n && n > 1) {
    return counts;
  }
  for (int j = first_changed; j < n; ++j) {
    parent_[static_cast<std::size_t>(j)] = parents[static_cast<std::size_t>(j)] - 1;
  }
  if (wide_) {
    avx2_ ? count_avx2(*this, wide_rows_.data(), first_changed) : count_plain(*this, wide_rows_.data(), first_changed);
  } else {
    avx2_ ? count_avx2(*this, narrow_rows_.data(), first_changed)
          : count_plain(*this, narrow_rows_.data(), first_changed);
  }
  return counts;
}

}  // namespace nolone
