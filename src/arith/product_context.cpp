// The primes a product context's transforms run modulo.
#include "arith/product_context.hpp"

#include <algorithm>
#include <bit>

#include "arith/prime_test.hpp"

namespace nolone {

// Keeps the arithmetic state tied to one modulus and builds the costly parts on first use.
// Changing the modulus drops the old prime and combination and works out only the new reach; the
// accessors fill the empty optionals when asked. References to the own prime and the combination
// therefore end at the next change of modulus, while the carriers stay for the context's life.
ProductContext::ProductContext(ProductOptions options, std::uint32_t modulus)
    : options_(options),
      modulus_(modulus),
      shortest_long_(threshold_of(std::min({options.transform_threshold, options.carrier_transform_threshold,
                                            options.shared_transform_threshold,
                                            options.shared_carrier_transform_threshold}))) {
  set_modulus(modulus);
}

void ProductContext::set_modulus(std::uint32_t modulus) {
  // The constructor has already stored the modulus, so the values match on its call; own_checked_,
  // still false, lets that call through to compute the reach.
  if (modulus == modulus_.value() && own_checked_) {
    return;
  }
  modulus_ = Modulus(modulus);
  own_checked_ = true;
  combination_.reset();
  // The prime's count goes with it, so it is saved first; otherwise work() could drop and the
  // unsigned differences in WorkCount::since would wrap.
  if (own_prime_) {
    retired_butterflies_ += own_prime_->butterflies();
  }
  own_prime_.reset();
  // The reach needs only the power of two in modulus − 1; the primitive root and the roots of
  // unity wait for the first transform, which many counts never make.
  const bool odd_prime = modulus % 2 == 1 && is_prime(modulus);
  // Modulus 13 has 12 = 4·3 and so reaches 4, if longest_transform allows; 15 is composite and
  // gets 0.
  own_reach_ = odd_prime ? own_reach_of(modulus) : 0;
}

TransformPrime& ProductContext::own_prime() {
  if (!own_prime_) {
    const std::uint32_t modulus = modulus_.value();
    auto known = std::find_if(primitive_roots_.begin(), primitive_roots_.end(),
                              [&](const auto& seen) { return seen.first == modulus; });
    if (known == primitive_roots_.end()) {
      // Bounded, for a long run of exact counts over many primes.
      constexpr std::size_t MODULI_KEPT = 4096;
      if (primitive_roots_.size() == MODULI_KEPT) {
        primitive_roots_.clear();
      }
      primitive_roots_.emplace_back(modulus, find_primitive_root(modulus));
      // emplace_back and clear invalidate iterators, so `known` is taken again from the new last
      // entry.
      known = primitive_roots_.end() - 1;
    }
    own_prime_.emplace(modulus, known->second, options_.avx2_transforms);
  }
  return *own_prime_;
}

std::span<TransformPrime, 3> ProductContext::carriers() {
  if (!carriers_) {
    const bool avx2 = options_.avx2_transforms;
    carriers_.emplace(std::array<TransformPrime, 3>{
        TransformPrime(CARRIER_PRIMES[0], find_primitive_root(CARRIER_PRIMES[0]), avx2),
        TransformPrime(CARRIER_PRIMES[1], find_primitive_root(CARRIER_PRIMES[1]), avx2),
        TransformPrime(CARRIER_PRIMES[2], find_primitive_root(CARRIER_PRIMES[2]), avx2),
    });
  }
  return *carriers_;
}

WorkCount ProductContext::work() const {
  // The fourth field, not listed, starts at 0 by its default initializer.
  WorkCount work{multiply_adds_, retired_butterflies_, row_coefficients_};
  if (own_prime_) {
    work.butterflies += own_prime_->butterflies();
  }
  if (carriers_) {
    for (const TransformPrime& carrier : *carriers_) {
      work.butterflies += carrier.butterflies();
      work.carrier_butterflies += carrier.butterflies();
    }
  }
  return work;
}

const CarrierCombination& ProductContext::combination() {
  if (!combination_) {
    combination_.emplace(modulus_, options_.avx2_transforms);
  }
  return *combination_;
}

}  // namespace nolone
