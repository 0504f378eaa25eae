// The three rows of a vertex side by side in the lanes of one vector, and what a child's entry
// brings to its parent's: the steps that every count of a small tree in machine words shares.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "library/small_rows.hpp"

namespace nolone {

/// Four lanes of 32 or 64 bits: v unchosen (U); v chosen, each child as it may be (A); v
/// chosen, every child unchosen (Z); and one unused. Kept in the scratch as four words each,
/// which holds no more than its words' alignment.
using Lanes32 = std::uint32_t __attribute__((vector_size(16)));
using Lanes64 = std::uint64_t __attribute__((vector_size(32)));

/// The same four lanes of 128 bits, which no vector holds: one after the other.
struct Lanes128 {
  Word128 lane[4];

  Word128 operator[](int at) const { return lane[at]; }
  friend Lanes128 operator*(Lanes128 left, const Lanes128& right) {
    for (int at = 0; at < 4; ++at) {
      left.lane[at] *= right.lane[at];
    }
    return left;
  }
  Lanes128& operator+=(const Lanes128& right) {
    for (int at = 0; at < 4; ++at) {
      lane[at] += right.lane[at];
    }
    return *this;
  }
};

/// What a child's entry [U, A, Z, 0] at `entry` brings to its parent's: [U + A − Z, U + A, U, 0].
/// (Written through `factor`: a 32-byte vector is not passed by value where AVX is not
/// assumed.)
template <typename Word, typename Entry>
[[gnu::always_inline]] inline void child_factor(const Word* entry, Entry& factor) {
  if constexpr (std::is_same_v<Entry, Lanes128>) {
    const auto any = static_cast<Word>(entry[0] + entry[1]);
    factor = Entry{static_cast<Word>(any - entry[2]), any, entry[0], 0};
  } else {
    // In the vector's lanes: [U, U, U, 0] + [A, A, 0, 0] − [Z, 0, 0, 0].
    Entry child;
    std::memcpy(&child, entry, sizeof child);
    const Entry zero{};
    factor = __builtin_shufflevector(child, zero, 0, 0, 0, 4) + __builtin_shufflevector(child, zero, 1, 1, 4, 4) -
             __builtin_shufflevector(child, zero, 2, 4, 4, 4);
  }
}

/// v's entry at some place beside its first child that is not a leaf, from the child's factors
/// (as child_factor makes them) at that place, `now`, and one place down, `before`: v unchosen
/// takes the child's first lane as it stands; v chosen, its other two one place up.
template <typename Entry>
[[gnu::always_inline]] inline void one_place_up(const Entry& now, const Entry& before, Entry& entry) {
  if constexpr (std::is_same_v<Entry, Lanes128>) {
    entry = Entry{now[0], before[1], before[2], 0};
  } else {
    // Lane 3 of a factor is 0.
    entry = __builtin_shufflevector(now, before, 0, 5, 6, 3);
  }
}

}  // namespace nolone
