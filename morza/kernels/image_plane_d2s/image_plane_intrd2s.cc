#include "morza/kernels/image_plane_d2s/image_plane_intrd2s.h"

#include <algorithm>
#include <cstring>

#include "morza/kernels/image_plane_d2s/d2s_checks.h"
#include "morza/kernels/image_plane_d2s/image_plane_d2s.h"
#include "morza/kernels/permute_types.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_d2s/image_plane_intrd2s.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

// An input row is a run of groups of f elements, which are dealt to the f output rows in turn.
HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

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

template <size_t kBpp>
void DealTriples(const uint8_t* in, size_t pixels, uint8_t* out, ptrdiff_t stride) {
  constexpr size_t kGroupBytes = 3 * kBpp;
  const size_t out_bytes = pixels * kGroupBytes;
  size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
  // The last quarter of each store lies within the row, and is overwritten by what follows.
  using T = Triples<kBpp>;
  constexpr size_t kStep = T::kGroups * kGroupBytes;
  for (; x + T::kBytes <= out_bytes; x += kStep) {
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

void DealRow(const uint8_t* in, size_t pixels, uint32_t bpp, uint32_t factor, uint8_t* out,
             ptrdiff_t stride) {
  if (factor == 1) {
    std::memcpy(out, in, pixels * bpp);
  } else if (factor == 2) {
    // A group of two moves as one lane.
    (bpp == 1 ? SplitRow<uint16_t> : SplitRow<uint32_t>)(in, pixels, out, out + stride);
  } else {
    (bpp == 1 ? DealTriples<1> : DealTriples<2>)(in, pixels, out, stride);
  }
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

using namespace depth_to_space;

HWY_EXPORT(DealRow);

struct Call {
  const image_plane_desc_t* in_desc;
  const uint8_t* in;
  const image_plane_desc_t* out_desc;
  uint8_t* out;
  const scratch_info_t* scratch;
  const thread_info_t* threads;

  uint32_t factor() const { return InterleavedFactor(*in_desc, *out_desc); }
  uint32_t pixels() const { return Factor(out_desc->width, factor()); }
};

constexpr uint64_t ScratchSize(uint32_t num_threads) {
  return uint64_t{kVectorBytes} * num_threads;
}

bool check_intrd2s_params(const Call& call) {
  return check_valid_in_out_plane_desc(call.in_desc, call.out_desc) &&
         CheckInterleavedSizes(*call.in_desc, *call.out_desc) &&
         check_valid_plane_ptr(call.in, *call.in_desc) &&
         check_valid_plane_ptr(call.out, *call.out_desc) && check_thread_info_valid(call.threads) &&
         check_scratch_info_valid(call.scratch, ScratchSize(RequestedThreads(call.threads)));
}

int intrd2s_bwe_mt(const Call& call) {
  const image_plane_desc_t &in = *call.in_desc, &out = *call.out_desc;
  const uint32_t factor = call.factor(), pixels = call.pixels();
  return ForEachBand(__func__, call.threads, in.height, [&](RowRange rows) {
    if (pixels == 0) return;
    for (uint32_t y = rows.begin; y < rows.end; ++y) {
      const uint8_t* from = Row(call.in, in.stride, y);
      uint8_t* to = Row(call.out, out.stride, y * factor);
      HWY_DYNAMIC_DISPATCH(DealRow)(from, pixels, in.bpp.num, factor, to, out.stride);
    }
  });
}

// Elements move as bytes, since a stride may be odd.
template <size_t kBpp>
void intrd2s_ref(const Call& call) {
  const size_t f = call.factor(), pixels = call.pixels();
  for (size_t y = 0; y < call.in_desc->height; ++y) {
    const uint8_t* in = Row(call.in, call.in_desc->stride, y);
    for (size_t i = 0; i < f; ++i) {
      uint8_t* out = Row(call.out, call.out_desc->stride, y * f + i);
      for (size_t x = 0; x < pixels; ++x) {
        for (size_t j = 0; j < f; ++j) {
          std::memcpy(out + (x * f + j) * kBpp, in + (x * f * f + i * f + j) * kBpp, kBpp);
        }
      }
    }
  }
}

}  // namespace
}  // namespace bv

bool image_plane_intrd2s_query_d2s_factor_supported(uint32_t factor) {
  return factor <= bv::depth_to_space::kMaxInterleavedFactor;
}

bool image_plane_intrd2s_query_bpp_supported(uint32_t bpp) {
  return image_plane_d2s_query_bpp_supported(bpp);
}

uint32_t image_plane_intrd2s_get_scratch_size(uint32_t /*in_width*/, uint32_t /*factor*/,
                                              uint32_t /*bpp*/, uint32_t num_threads) {
  return std::min<uint64_t>(bv::ScratchSize(num_threads), UINT32_MAX);
}

int image_plane_intrd2s(const image_plane_desc_t* in_desc, const uint8_t* in,
                        const image_plane_desc_t* out_desc, uint8_t* out,
                        const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::Call call = {in_desc, in, out_desc, out, scratch, threads};
  return bv::check_intrd2s_params(call) ? bv::intrd2s_bwe_mt(call) : BV_FAILED;
}

int image_plane_intrd2s_ref(const image_plane_desc_t* in_desc, const uint8_t* in,
                            const image_plane_desc_t* out_desc, uint8_t* out,
                            const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::Call call = {in_desc, in, out_desc, out, scratch, threads};
  if (!bv::check_intrd2s_params(call)) return BV_FAILED;
  (in_desc->bpp.num == 1 ? bv::intrd2s_ref<1> : bv::intrd2s_ref<2>)(call);
  return BV_OK;
}

#endif  // HWY_ONCE
