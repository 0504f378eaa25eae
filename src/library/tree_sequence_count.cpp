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

/// Two entries of 32-bit lanes side by side, in one AVX2 register.
using PairOfLanes32 = std::uint32_t __attribute__((vector_size(32)));

/// The entries 0..reach + size (and one more, which the room has) of the product of `so_far`
/// (entries 0..reach) and `padded` (the factor's entries 0..size at 1..size + 1, with a zero
/// entry on each side), two entries at a time: each step multiplies one entry of `so_far`, in
/// both halves, by two neighbouring entries of the factor. Half the multiply-adds of one entry
/// at a time (docs/performance.md).
[[gnu::target("avx2")]] void product_in_pairs(const std::uint32_t* so_far, int reach, const Lanes32* padded, int size,
                                              std::uint32_t* into) {
  for (int place = 0; place <= reach + size; place += 2) {
    PairOfLanes32 sum{};
    const int last = std::min(place + 1, reach);
    for (int i = std::max(0, place - size); i <= last; ++i) {
      Lanes32 taken;
      std::memcpy(&taken, so_far + LANES * static_cast<std::size_t>(i), sizeof taken);
      PairOfLanes32 factors;
      // Entries place − i and place − i + 1 of the factor.
      std::memcpy(&factors, padded + (place - i + 1), sizeof factors);
      sum += __builtin_shufflevector(taken, taken, 0, 1, 2, 3, 0, 1, 2, 3) * factors;
    }
    std::memcpy(into + LANES * static_cast<std::size_t>(place), &sum, sizeof sum);
  }
}

}  // namespace

/// The count itself, in words of `Word`, an entry of three rows in the lanes of `Entry`. Every
/// entry wraps modulo 2^bits, and the counts come out exact where the true ones are below it,
/// as every count of k of n vertices is, below C(n, k) < 2^n, for n up to the words' bits.
struct SequenceKernel {
  /// With IN_PAIRS (32-bit lanes, AVX2), products are made two entries at a time.
  template <typename Word, typename Entry, bool IN_PAIRS = false>
  [[gnu::always_inline]] static inline void count(TreeSequenceCount& state, Word* rows, int first) {
    const int n = state.n_;
    const std::size_t room = TreeSequenceCount::room(n);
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
    int depth = state.depth_[static_cast<std::size_t>(first) - 1] + 1;
    for (int v = first - 1, at = depth - 1; at >= 0; --at) {
      state.open_[static_cast<std::size_t>(at)] = v;
      const int parent = state.parent_[static_cast<std::size_t>(v)];
      if (parent >= 0) {
        state.last_child_[static_cast<std::size_t>(parent)] = v;
      }
      v = parent;
    }
    state.last_child_[static_cast<std::size_t>(first - 1)] = -1;
    // Closes u, whose subtree is whole: its parent's rows through u, from those through the
    // sibling before it, times what u's rows bring.
    const auto close = [&](int u) __attribute__((always_inline)) {
      const auto at = static_cast<std::size_t>(u);
      const int last = state.last_child_[at];
      const int size = last < 0 ? 1 : state.size_through_[static_cast<std::size_t>(last)];
      state.size_[at] = size;
      Word* const into = rows_through(u);
      const int before = state.sibling_before_[at];
      if (last < 0) {
        // A leaf: unchosen, or chosen beside its parent, it brings 1 + x to the parent's A row
        // and leaves the others as they are.
        if (before < 0) {
          // The parent alone times it: U = 1, A = x + x², Z = x.
          static constexpr Word WITH_LEAF[3 * LANES] = {1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0};
          std::memcpy(into, WITH_LEAF, sizeof WITH_LEAF);
          state.size_through_[at] = 2;
          return;
        }
        const Word* const so_far = rows_through(before);
        const int reach = state.size_through_[static_cast<std::size_t>(before)];
        const Entry a_lane = {0, static_cast<Word>(~Word{0}), 0, 0};
        Entry below{};
        for (int place = 0; place <= reach; ++place) {
          Entry here;
          std::memcpy(&here, so_far + LANES * static_cast<std::size_t>(place), sizeof here);
          const Entry entry = here + (below & a_lane);
          std::memcpy(into + LANES * static_cast<std::size_t>(place), &entry, sizeof entry);
          below = here;
        }
        const Entry top = below & a_lane;
        std::memcpy(into + LANES * (static_cast<std::size_t>(reach) + 1), &top, sizeof top);
        state.size_through_[at] = reach + 1;
        return;
      }
      const Word* const own = own_rows(u);
      // Entry j of the factor at j + 1, between zero entries.
      std::array<Entry, TreeSequenceCount::LARGEST + 3> padded;
      padded[0] = Entry{};
      for (int j = 0; j <= size; ++j) {
        child_factor(own + LANES * static_cast<std::size_t>(j), padded[static_cast<std::size_t>(j) + 1]);
      }
      padded[static_cast<std::size_t>(size) + 2] = Entry{};
      const Entry* const factor = padded.data() + 1;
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
      if constexpr (IN_PAIRS) {
        product_in_pairs(so_far, reach, padded.data(), size, into);
      } else {
        // Each entry of the product summed in a register and stored once.
        for (int place = 0; place <= reach + size; ++place) {
          Entry sum{};
          for (int i = std::max(0, place - size); i <= std::min(place, reach); ++i) {
            Entry taken;
            std::memcpy(&taken, so_far + LANES * static_cast<std::size_t>(i), sizeof taken);
            sum += taken * factor[place - i];
          }
          std::memcpy(into + LANES * static_cast<std::size_t>(place), &sum, sizeof sum);
        }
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
      state.depth_[static_cast<std::size_t>(j)] = depth;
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
  SequenceKernel::count<std::uint32_t, Lanes32, true>(state, rows, first);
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
  const std::size_t room = TreeSequenceCount::room(n) * static_cast<std::size_t>(n);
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
