// The truncated product: border values by hand, then random operands against the oracle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "product.hpp"
#include "support/straightforward_product.hpp"

namespace nolone {
namespace {

constexpr std::int64_t P = MOD;

struct ProductCase {
  const char* name;
  int degree;
  std::vector<std::int64_t> values;
  std::vector<std::int64_t> rhs;
  std::vector<std::int64_t> expected;
};

/// Multiplies copies padded to POLY_ENTRIES, with a sentinel just above the operands given.
std::vector<std::int64_t> product_of(int degree, const std::vector<std::int64_t>& values,
                                     const std::vector<std::int64_t>& rhs) {
  std::vector<std::int64_t> left(POLY_ENTRIES, 0);
  std::vector<std::int64_t> right(POLY_ENTRIES, 0);
  std::copy(values.begin(), values.end(), left.begin());
  std::copy(rhs.begin(), rhs.end(), right.begin());
  const std::size_t above = values.size();
  left[above] = 777;
  K = degree;
  multiply(left.data(), right.data());
  EXPECT_EQ(left[above], 777) << "an entry above the truncation degree was written";
  left.resize(values.size());
  return left;
}

TEST(Multiply, BorderCases) {
  const ProductCase cases[] = {
      {"degree zero", 0, {3}, {5}, {15}},
      {"degree zero, p-1 squared", 0, {P - 1}, {P - 1}, {1}},
      {"p-1 everywhere", 2, {P - 1, P - 1, P - 1}, {P - 1, P - 1, P - 1}, {1, 2, 3}},
      {"truncation drops degree two", 1, {1, 1}, {1, 1}, {1, 2}},
      {"times one", 3, {4, P - 1, 0, 9}, {1, 0, 0, 0}, {4, P - 1, 0, 9}},
      {"one times", 3, {1, 0, 0, 0}, {4, P - 1, 0, 9}, {4, P - 1, 0, 9}},
      {"negative degree changes nothing", -1, {6, 7}, {8, 9}, {6, 7}},
      {"sums wrap past p", 1, {P - 1, P - 1}, {2, 1}, {P - 2, P - 3}},
  };
  for (const ProductCase& c : cases) {
    EXPECT_EQ(product_of(c.degree, c.values, c.rhs), c.expected) << c.name;
  }
}

TEST(Multiply, MatchesStraightforwardOnRandomOperands) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<std::int64_t> residue(0, P - 1);
  for (int round = 0; round < 300; ++round) {
    const int degree = static_cast<int>(rng() % 205);
    std::vector<std::int64_t> lhs(static_cast<std::size_t>(degree) + 1);
    std::vector<std::int64_t> rhs(lhs.size());
    for (std::size_t i = 0; i < lhs.size(); ++i) {
      // Every fourth operand is all p-1, the largest terms the sums can meet.
      lhs[i] = round % 4 == 0 ? P - 1 : residue(rng);
      rhs[i] = round % 4 == 0 ? P - 1 : residue(rng);
    }
    ASSERT_EQ(product_of(degree, lhs, rhs), testing::straightforward_product(lhs, rhs, degree))
        << "degree " << degree << ", round " << round;
  }
}

}  // namespace
}  // namespace nolone
