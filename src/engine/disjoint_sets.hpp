// Disjoint sets of the numbers 0..count−1, joined by size with paths halved: the check that a
// list of edges is a forest, as edge by edge each joins two trees or closes a cycle.
// Time: O(α(count)) amortised a call. Memory: 8 bytes a number.
#pragma once

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace nolone {

class DisjointSets {
 public:
  /// Each of 0..count−1 a set of its own. Assumes count < 2^32.
  explicit DisjointSets(std::size_t count) : link_(count), set_size_(count, 1) {
    std::iota(link_.begin(), link_.end(), std::uint32_t{0});
  }

  /// Joins the sets of a and b. @return false, joining nothing, when they are one set already
  bool join(std::uint32_t a, std::uint32_t b) {
    std::uint32_t a_root = root(a);
    std::uint32_t b_root = root(b);
    if (a_root == b_root) {
      return false;
    }
    if (set_size_[a_root] < set_size_[b_root]) {
      std::swap(a_root, b_root);
    }
    link_[b_root] = a_root;
    set_size_[a_root] += set_size_[b_root];
    return true;
  }

  /// Whether v stands for its set: one number of each set does.
  bool is_root(std::uint32_t v) const { return link_[v] == v; }

 private:
  std::uint32_t root(std::uint32_t v) {
    while (link_[v] != v) {
      link_[v] = link_[link_[v]];
      v = link_[v];
    }
    return v;
  }

  std::vector<std::uint32_t> link_;  ///< a root links to itself
  std::vector<std::uint32_t> set_size_;
};

}  // namespace nolone
