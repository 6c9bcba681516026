// Interleaved depth-to-space by 3, for each Highway target. Include it after hwy/foreach_target.h.

#if defined(MORZA_KERNELS_TRIPLES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MORZA_KERNELS_TRIPLES_INL_H_
#undef MORZA_KERNELS_TRIPLES_INL_H_
#else
#define MORZA_KERNELS_TRIPLES_INL_H_
#endif

#include <array>
#include <cstring>

#include "morza/kernels/permute_types.h"
#include "morza/kernels/vector-inl.h"
#include "morza/runtime/memory.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR
// Vectors of groups of three elements, each padded to four so that it fills whole 32-bit lanes.
template <size_t kBpp>
struct Triples {
#if HWY_HAVE_SCALABLE
  static constexpr size_t kBytes = 16;  // The tables need a size that is known when compiling.
#else
  static constexpr size_t kBytes = HWY_MAX_BYTES;
#endif
  static constexpr size_t kLanes = kBytes / 4;
  static constexpr size_t kGroups = kLanes / kBpp;
  using Bytes = hn::FixedTag<uint8_t, kBytes>;
  using Lanes = hn::FixedTag<int32_t, kLanes>;
  using Vec = hn::Vec<Lanes>;
  using LaneTable = std::array<uint8_t, kLanes>;

  static HWY_INLINE Vec MoveLanes(Vec v, const LaneTable& table) {
    return hn::TableLookupLanes(v, hn::IndicesFromVec(Lanes(), LoadWidened(Lanes(), table.data())));
  }
  static HWY_INLINE Vec MoveBytesInBlocks(Vec v, const std::array<uint8_t, 16>& table) {
    return hn::TableLookupBytes(v, hn::BitCast(Lanes(), hn::LoadDup128(Bytes(), table.data())));
  }

  // These touch a whole vector, of which the groups take three quarters. Bytes cannot cross a
  // 16-byte block, so the permutation is made twice: of the lanes, and within the blocks.
  static HWY_INLINE Vec Load(const uint8_t* in) {
    using bv_ops::permute_types::three_group_to_four;
    const Vec packed = hn::BitCast(Lanes(), hn::LoadU(Bytes(), in));
    return MoveBytesInBlocks(MoveLanes(packed, three_group_to_four<1, kLanes>),
                             three_group_to_four<kBpp, 16>);
  }
  static HWY_INLINE void Store(Vec groups, uint8_t* out) {
    using bv_ops::permute_types::every_fourth_to_end;
    const Vec packed = MoveLanes(MoveBytesInBlocks(groups, every_fourth_to_end<kBpp, 16>),
                                 every_fourth_to_end<1, kLanes>);
    hn::StoreU(hn::BitCast(Bytes(), packed), Bytes(), out);
  }

  // Groups kRow, kRow + 3, ... of three vectors. As 3 does not divide kGroups, no two of them lie
  // at the same place in their vectors: a blend gathers them, and one permutation sorts them.
  template <size_t kRow>
  static HWY_INLINE Vec EveryThird(Vec first, Vec second, Vec third) {
    struct Route {
      LaneTable vector, order;
    };
    static constexpr Route kRoute = [] {
      Route route = {};
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const size_t source = (3 * (lane / kBpp) + kRow) * kBpp + lane % kBpp;
        route.vector[source % kLanes] = source / kLanes;
        route.order[lane] = source % kLanes;
      }
      return route;
    }();
    const Vec vector = LoadWidened(Lanes(), kRoute.vector.data());
    const Vec later = hn::IfThenElse(hn::Eq(vector, hn::Set(Lanes(), 1)), second, third);
    return MoveLanes(hn::IfThenElse(hn::Eq(vector, hn::Zero(Lanes())), first, later), kRoute.order);
  }
};
#endif

// Deals the three groups of each input pixel to three rows that lie `stride` bytes apart. Where
// the input goes on for `spare` pixels, vectors may read into them and so serve the end as well;
// they then write up to a vector past the end of each row.
template <size_t kBpp>
void DealTriples(const uint8_t* in, size_t pixels, [[maybe_unused]] size_t spare, uint8_t* out,
                 ptrdiff_t stride) {
  constexpr size_t kGroupBytes = 3 * kBpp;
  const size_t out_bytes = pixels * kGroupBytes;
  size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
  // The last quarter of each store is filler, which what follows overwrites.
  using T = Triples<kBpp>;
  constexpr size_t kStep = T::kGroups * kGroupBytes;
  for (; x < out_bytes && x + T::kBytes <= out_bytes + spare * kGroupBytes; x += kStep) {
    const uint8_t* from = in + 3 * x;
    const auto a = T::Load(from), b = T::Load(from + kStep), c = T::Load(from + 2 * kStep);
    T::Store(T::template EveryThird<0>(a, b, c), out + x);
    T::Store(T::template EveryThird<1>(a, b, c), out + stride + x);
    T::Store(T::template EveryThird<2>(a, b, c), out + 2 * stride + x);
  }
#endif
  for (; x < out_bytes; x += kGroupBytes) {
    for (size_t row = 0; row < 3; ++row) {
      std::memcpy(Row(out, stride, row) + x, in + 3 * x + row * kGroupBytes, kGroupBytes);
    }
  }
}

}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
