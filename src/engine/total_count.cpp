// The number of choices of any size with nobody alone, by the same three states as the counting.
#include "engine/total_count.hpp"

#include <vector>

#include "arith/big_integer.hpp"

namespace nolone {

void count_every_size(std::span<const int> subtree_size_at, mpz_ptr total) {
  // For the vertex v at position p, at 3p, 3p + 1, 3p + 2: the choices in v's subtree with v
  // unchosen; with v chosen and its parent chosen; with v chosen and its parent not, so that v
  // needs a chosen child. A child's numbers are given back once its parent has used them.
  const std::size_t vertices = subtree_size_at.size();
  std::vector<BigInteger> states(3 * vertices);
  BigInteger none;
  BigInteger factor;
  for (std::size_t position = vertices; position-- > 0;) {
    mpz_ptr const out = states[3 * position].get();
    mpz_ptr const in = states[3 * position + 1].get();
    mpz_ptr const alone = states[3 * position + 2].get();
    mpz_set_ui(out, 1);
    mpz_set_ui(in, 1);
    mpz_set_ui(none.get(), 1);
    const std::size_t end = position + static_cast<std::size_t>(subtree_size_at[position]);
    for (std::size_t child = position + 1; child < end; child += static_cast<std::size_t>(subtree_size_at[child])) {
      // An unchosen v: a chosen child needs a chosen child of its own. A chosen v: a chosen child
      // is never alone. `none`: no child chosen.
      mpz_add(factor.get(), states[3 * child].get(), states[3 * child + 2].get());
      mpz_mul(out, out, factor.get());
      mpz_add(factor.get(), states[3 * child].get(), states[3 * child + 1].get());
      mpz_mul(in, in, factor.get());
      mpz_mul(none.get(), none.get(), states[3 * child].get());
      for (std::size_t state = 0; state < 3; ++state) {
        states[3 * child + state] = BigInteger();
      }
    }
    mpz_sub(alone, in, none.get());
  }
  // Vertex 1 has no parent: unchosen, or chosen with a chosen child.
  mpz_add(total, states[0].get(), states[2].get());
}

}  // namespace nolone
