// Divisors, multiples and alignment.
#pragma once

#include <cstdint>

#include "platform/include/export.h"

namespace bv {

// The alignment that interfaces ask of "aligned" addresses and strides, whatever the lane count.
constexpr uint32_t kVectorBytes = 128;
constexpr uint32_t kPageBytes = 4096;

// The greatest common divisor; the other value when one is 0.
MORZA_API uint32_t Gcd(uint32_t a, uint32_t b);

// The least common multiple; 0 when either is 0. Meant for alignments: unless one is 1 or both
// are powers of two, the product a × b must fit 32 bits.
MORZA_API uint32_t Lcm(uint32_t a, uint32_t b);

constexpr bool FitsU32(uint64_t value) { return value <= UINT32_MAX; }

// Beyond every real size, yet small enough to be rounded up or added to without wrapping.
constexpr uint64_t kSaturated = uint64_t{1} << 60;

constexpr uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) || product > kSaturated ? kSaturated : product;
}

constexpr uint64_t DivideRoundingUp(uint64_t value, uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

// The next multiple of `align`, which need not be a power of two; 0 for an `align` of 0. The
// result has 64 bits, so that 32-bit operands never wrap.
constexpr uint64_t RoundUp(uint64_t value, uint64_t align) {
  return align == 0 ? 0 : DivideRoundingUp(value, align) * align;
}

// Nothing is a multiple of 0.
constexpr bool IsMultiple(uint64_t value, uint64_t align) {
  return align != 0 && value % align == 0;
}

// The bytes from `address` to the next multiple of `align`, a power of two.
constexpr uintptr_t AlignmentGap(uintptr_t address, uintptr_t align) {
  return -address & (align - 1);
}

inline uintptr_t AddressOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

inline bool IsAligned(const void* pointer, uint32_t align) {
  return IsMultiple(AddressOf(pointer), align);
}

}  // namespace bv
