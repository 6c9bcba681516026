// Permutations between groups of three and groups of four elements. Each is a table for a vector of
// `kBytes` with elements of `kElementBytes`: entry k is the input byte that output byte k takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "morza/runtime/integer.h"

namespace bv_ops::permute_types {

// Spells out `source(k, groups)`, the input element of output element k, byte by byte.
template <size_t kElementBytes, size_t kBytes>
constexpr std::array<uint8_t, kBytes> ByteTable(size_t (*source)(size_t k, size_t groups)) {
  static_assert(kBytes % (4 * kElementBytes) == 0 && kBytes <= 256);
  std::array<uint8_t, kBytes> table = {};
  for (size_t byte = 0; byte < kBytes; ++byte) {
    const size_t element = source(byte / kElementBytes, kBytes / kElementBytes / 4);
    table[byte] = element * kElementBytes + byte % kElementBytes;
  }
  return table;
}

// Where the k-th element lies when every fourth is not counted.
constexpr size_t SkippingFourths(size_t k) { return k / 3 * 4 + k % 3; }

// a b c X d e f Y becomes a b c d e f X Y.
template <size_t kElementBytes, size_t kBytes = bv::kVectorBytes>
constexpr auto every_fourth_to_end = ByteTable<kElementBytes, kBytes>([](size_t k, size_t groups) {
  return k < 3 * groups ? SkippingFourths(k) : 4 * (k - 3 * groups) + 3;
});

// a b c X d e f Y becomes X Y a b c d e f.
template <size_t kElementBytes, size_t kBytes = bv::kVectorBytes>
constexpr auto every_fourth_to_start = ByteTable<kElementBytes, kBytes>([](size_t k,
                                                                           size_t groups) {
  return k < groups ? 4 * k + 3 : SkippingFourths(k - groups);
});

// a b c d e f X Y becomes a b c X d e f Y.
template <size_t kElementBytes, size_t kBytes = bv::kVectorBytes>
constexpr auto three_group_to_four = ByteTable<kElementBytes, kBytes>([](size_t k, size_t groups) {
  return k % 4 < 3 ? k / 4 * 3 + k % 4 : 3 * groups + k / 4;
});

}  // namespace bv_ops::permute_types
