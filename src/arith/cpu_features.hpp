// What the processor offers the vectorised kernels.
#pragma once

namespace nolone {

/// Whether the processor has AVX2. Asked of the processor directly, as it may be asked before the
/// runtime library has looked; the answer is worked out once and never changes.
inline bool cpu_has_avx2() {
  static const bool has_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has_avx2;
}

}  // namespace nolone
