// The rows of a small forest's trees counted in machine words, three rows to a vector.
#include "library/small_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "arith/cpu_features.hpp"
#include "library/row_lanes.hpp"

namespace nolone {

namespace {

constexpr int LARGEST = 128;

/// Where a vertex's rows stand in the scratch, and their length.
struct Rows {
  std::size_t at;
  int length;
};

/// Counts the forest of `layout` up to degree `last` in words of `Word`, the rows of a vertex
/// in the lanes of `Entry`: the work of both count_rows. Every entry wraps modulo 2^bits, and
/// the counts come out exact wherever the true ones are below it.
template <typename Word, typename Entry, typename Mask, typename Count>
[[gnu::always_inline]] inline void count_in_lanes(const SmallLayout<Mask>& layout, int last,
                                                  SmallRows<Word, Mask>& scratch, std::span<Count> counts) {
  constexpr std::size_t LANES = 4;
  const Mask* const children = layout.children;
  const int counted = static_cast<int>(layout.order.size());
  static_assert(sizeof(Entry) == 4 * sizeof(Word));
  std::array<int, SmallRows<Word, Mask>::LARGEST>& subtree = scratch.subtree;
  // Left unset: each entry is written before it is read, and zeroing them all would cost a
  // small forest more than its count.
  std::array<Entry, LARGEST + 1> factor;
  // Each vertex's rows at a place of their own, where the next count may find them.
  const std::size_t room = LANES * (static_cast<std::size_t>(last) + 1);
  const auto rows_of = [&](std::size_t vertex) {
    return Rows{room * vertex, std::min(subtree[vertex], last) + 1};
  };
  // The rows of the last count that may stand: counted to the same degree.
  const Mask standing = scratch.last == last ? scratch.standing : 0;
  Mask standing_now = 0;
  // The vertices whose subtree is the same as in the last count: their rows, if they need any,
  // stand as they are.
  Mask same = 0;
  // Children follow their parents in the order: built backwards, each vertex after its
  // children. A leaf needs no rows of its own, unless it is a tree by itself.
  // The leaves met so far: a vertex's children are all met before it.
  Mask leaves_met = 0;
  for (int i = counted - 1; i >= 0; --i) {
    const std::size_t v = layout.order[static_cast<std::size_t>(i)];
    const Mask v_bit = Mask{1} << v;
    // A vertex that stands, with the same children, each the same below it, has the same
    // subtree. A leaf is the same where it was one: it stood in the last count as its parent's
    // child, so its children there are known.
    const bool same_children = children[v] == scratch.children[v];
    scratch.children[v] = children[v];
    if (children[v] == 0) {
      leaves_met |= v_bit;
      same |= same_children ? v_bit : 0;
      if ((layout.tops & v_bit) == 0) {
        continue;
      }
    } else if (same_children && (standing & v_bit) != 0 && (children[v] & ~same) == 0) {
      same |= v_bit;
      standing_now |= v_bit;
      continue;
    }
    standing_now |= v_bit;
    const int leaves = vertex_count(children[v] & leaves_met);
    Mask branches = children[v] & ~leaves_met;
    int size = 1 + leaves;
    for (Mask left = branches; left != 0; left &= left - 1) {
      size += subtree[static_cast<std::size_t>(lowest_vertex(left))];
    }
    subtree[v] = size;
    const int length = rows_of(v).length;
    Word* const row = scratch.words.data() + rows_of(v).at;
    const auto entry_at = [row](int place) { return row + LANES * static_cast<std::size_t>(place); };
    // The entries past `filled` are not yet written, and stand for 0 in all three rows.
    int filled = 0;
    if (branches == 0) {
      // v alone: U = 1, A = x, Z = x.
      filled = std::min(2, length);
      constexpr Word ALONE[2 * LANES] = {1, 0, 0, 0, 0, 1, 1, 0};
      std::copy_n(ALONE, LANES * static_cast<std::size_t>(filled), row);
    } else {
      // v beside its first child that is not a leaf: the child's rows, those with v chosen one
      // place up.
      const Rows below = rows_of(static_cast<std::size_t>(lowest_vertex(branches)));
      branches &= branches - 1;
      const Word* const child_row = scratch.words.data() + below.at;
      filled = std::min(below.length + 1, length);
      Entry before{};
      Entry entry;
      for (int place = 0; place < below.length; ++place) {
        Entry now;
        child_factor(child_row + LANES * static_cast<std::size_t>(place), now);
        one_place_up(now, before, entry);
        std::memcpy(entry_at(place), &entry, sizeof entry);
        before = now;
      }
      if (filled > below.length) {
        one_place_up(Entry{}, before, entry);
        std::memcpy(entry_at(below.length), &entry, sizeof entry);
      }
    }
    for (; branches != 0; branches &= branches - 1) {
      // What the child brings to each of v's rows: with v unchosen, the child unchosen or
      // chosen with a chosen child, U + A − Z; with v chosen, as it may be, U + A; or
      // unchosen, U.
      const Rows below = rows_of(static_cast<std::size_t>(lowest_vertex(branches)));
      const Word* const child_row = scratch.words.data() + below.at;
      for (int j = 0; j < below.length; ++j) {
        child_factor(child_row + LANES * static_cast<std::size_t>(j), factor[static_cast<std::size_t>(j)]);
      }
      // The three products in place at once: an entry is taken before the higher ones it adds
      // to are final, so that the product needs no room of its own. The highest entry taken
      // is the first to reach the entries past `filled`, and sets them.
      // The scratch holds words: vectors go in and out of it by memcpy, which compiles to
      // unaligned moves.
      for (int place = filled - 1; place >= 0; --place) {
        Word* const at = entry_at(place);
        Entry taken;
        std::memcpy(&taken, at, sizeof taken);
        Entry product = taken * factor[0];
        std::memcpy(at, &product, sizeof product);
        const int reach = std::min(below.length, length - place);
        const bool highest = place == filled - 1;
        for (int j = 1; j < reach; ++j) {
          Word* const into = at + LANES * static_cast<std::size_t>(j);
          product = taken * factor[static_cast<std::size_t>(j)];
          if (!highest) {
            Entry held;
            std::memcpy(&held, into, sizeof held);
            product += held;
          }
          std::memcpy(into, &product, sizeof product);
        }
      }
      filled = std::min(filled + below.length - 1, length);
    }
    // A leaf child is unchosen, or chosen beside v: it leaves U and Z as they are and brings a
    // factor 1 + x to A.
    for (int leaf = 0; leaf < leaves; ++leaf) {
      if (filled < length) {
        // A new highest entry, of A alone.
        Word* const top = entry_at(filled);
        top[0] = 0;
        top[1] = 0;
        top[2] = 0;
        top[3] = 0;
        ++filled;
      }
      for (int k = filled - 1; k >= 1; --k) {
        const auto at = LANES * static_cast<std::size_t>(k) + 1;
        row[at] = static_cast<Word>(row[at] + row[at - LANES]);
      }
    }
  }
  // The forest's count is the product of its trees': at each top, unchosen or chosen with a
  // chosen child, U + A − Z.
  std::array<Word, LARGEST + 1> product;
  std::fill_n(product.begin(), last + 1, 0);
  product[0] = 1;
  int product_length = 1;
  bool first_tree = true;
  for (Mask left = layout.tops; left != 0; left &= left - 1) {
    const Rows top = rows_of(static_cast<std::size_t>(lowest_vertex(left)));
    const Word* const row = scratch.words.data() + top.at;
    if (first_tree) {
      // The product so far is 1.
      for (int j = 0; j < top.length; ++j) {
        const Word* const entry = row + LANES * static_cast<std::size_t>(j);
        product[static_cast<std::size_t>(j)] = static_cast<Word>(entry[0] + entry[1] - entry[2]);
      }
      product_length = top.length;
      first_tree = false;
      continue;
    }
    for (int i = std::min(product_length, last + 1) - 1; i >= 0; --i) {
      const Word taken = product[static_cast<std::size_t>(i)];
      product[static_cast<std::size_t>(i)] = 0;
      for (int j = 0; j < top.length && i + j <= last; ++j) {
        const Word* const entry = row + LANES * static_cast<std::size_t>(j);
        const auto tree = static_cast<Word>(entry[0] + entry[1] - entry[2]);
        product[static_cast<std::size_t>(i + j)] += static_cast<Word>(taken * tree);
      }
    }
    product_length = std::min(product_length + top.length - 1, last + 1);
  }
  for (int k = 0; k <= last; ++k) {
    counts[static_cast<std::size_t>(k)] = product[static_cast<std::size_t>(k)];
  }
  scratch.standing = standing_now;
  scratch.last = last;
}

/// Room for the rows of every vertex of `layout` up to degree `last`, each at a place of its
/// own.
template <typename Word, typename Mask>
void make_room(SmallRows<Word, Mask>& scratch, const SmallLayout<Mask>& layout, int last) {
  const std::size_t room = 4 * static_cast<std::size_t>(layout.places) * (static_cast<std::size_t>(last) + 1);
  if (scratch.words.size() < room) {
    scratch.words.resize(room);
  }
}

// With AVX2 the 32-bit lanes multiply in one instruction, where SSE2 takes several; the 64-bit
// lanes use the wider registers.
[[gnu::target("avx2")]] void count_rows_avx2(const SmallLayout<std::uint64_t>& layout, int last,
                                             SmallRows<std::uint32_t, std::uint64_t>& scratch, std::span<std::uint64_t> counts) {
  count_in_lanes<std::uint32_t, Lanes32>(layout, last, scratch, counts);
}

[[gnu::target("avx2")]] void count_rows_avx2(const SmallLayout<std::uint64_t>& layout, int last,
                                             SmallRows<std::uint64_t, std::uint64_t>& scratch, std::span<std::uint64_t> counts) {
  count_in_lanes<std::uint64_t, Lanes64>(layout, last, scratch, counts);
}

}  // namespace

void count_rows(const SmallLayout<std::uint64_t>& layout, int last, SmallRows<std::uint32_t, std::uint64_t>& scratch,
                std::span<std::uint64_t> counts) {
  make_room(scratch, layout, last);
  if (cpu_has_avx2()) {
    count_rows_avx2(layout, last, scratch, counts);
    return;
  }
  count_in_lanes<std::uint32_t, Lanes32>(layout, last, scratch, counts);
}

void count_rows(const SmallLayout<std::uint64_t>& layout, int last, SmallRows<std::uint64_t, std::uint64_t>& scratch,
                std::span<std::uint64_t> counts) {
  make_room(scratch, layout, last);
  if (cpu_has_avx2()) {
    count_rows_avx2(layout, last, scratch, counts);
    return;
  }
  count_in_lanes<std::uint64_t, Lanes64>(layout, last, scratch, counts);
}

void count_rows(const SmallLayout<Word128>& layout, int last, SmallRows<Word128, Word128>& scratch,
                std::span<Word128> counts) {
  make_room(scratch, layout, last);
  count_in_lanes<Word128, Lanes128>(layout, last, scratch, counts);
}

}  // namespace nolone
