#include "morza/runtime/integer.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace bv {

uint32_t Gcd(uint32_t a, uint32_t b) { return std::gcd(a, b); }

uint32_t Lcm(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return 0;
  if (std::has_single_bit(a) && std::has_single_bit(b)) return std::max(a, b);
  return a * b / Gcd(a, b);
}

}  // namespace bv
