/*
 * Interleaves up to 32 planes of 1- or 2-byte pixels into one, so that each output pixel holds one
 * element from each plane in order, with zeros for missing planes. Both entry points fill a params
 * struct, run ZeroLine::Init, then check_pack_params, and call Take only once there are bytes to
 * write. The vector path splits the rows into bands and sends each row through Highway's dispatch
 * to PackRow; the scalar path copies one element at a time on the calling thread. Both get their
 * row pointers from InputRows, and all bands read the same line of zeros.
 */
#include "morza/kernels/image_plane_pack/image_plane_pack.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must keep naming the
// file it stands in. What lies under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "morza/kernels/image_plane_pack/image_plane_pack.cc"
#include <hwy/foreach_target.h>

#include "morza/kernels/vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bv::HWY_NAMESPACE {
namespace {

// More than four rows are the four-way interleave of four parts, where part p is the interleave of
// rows p, p + 4, p + 8 and so on. The parts are made on the stack, a piece of the row at a time.
template <class T, size_t kCount>
void Interleave(const uint8_t* const* rows, size_t width, uint8_t* out) {
  if constexpr (kCount <= 4) {
    JoinRows<T, kCount>(rows, width, out);
  } else {
    // Needs a multiple of 4, or the last rows would be dropped. With 8 rows a part has 2: part 1
    // holds rows 1 and 5 as r1 r5 r1 r5, and joining the four parts gives r0 r1 r2 r3 r4 r5 r6 r7.
    // 32 rows recurse through parts of 8, then of 2.
    constexpr size_t kPartRows = kCount / 4;
    // Pixels whose elements fill kVectorBytes in one row, so a part of kPartRows rows exactly
    // fills its buffer. A nested call gets at most one piece and loops once.
    constexpr size_t kPiece = kVectorBytes / sizeof(T);
    HWY_ALIGN uint8_t parts[4][kPartRows * kVectorBytes];
    const uint8_t* const part_rows[] = {parts[0], parts[1], parts[2], parts[3]};

    for (size_t x = 0; x < width; x += kPiece) {
      const size_t piece = std::min(kPiece, width - x);
      for (size_t p = 0; p < 4; ++p) {
        const uint8_t* sources[kPartRows];
        for (size_t k = 0; k < kPartRows; ++k) sources[k] = rows[p + 4 * k] + x * sizeof(T);
        Interleave<T, kPartRows>(sources, piece, parts[p]);
      }
      // Each part holds kPartRows elements per pixel, so that is the width to join, while the
      // output moves on by kCount elements per pixel.
      JoinRows<T, 4>(part_rows, piece * kPartRows, out + x * kCount * sizeof(T));
    }
  }
}

template <class T>
void PackElements(const uint8_t* const* rows, uint32_t count, size_t width, uint8_t* out) {
  // There is no default: a count without a case writes nothing. Keep the cases in step with
  // image_plane_pack_query_num_planes_supported, which also admits 0, but HasBytes stops that
  // before any row is packed.
  switch (count) {
    case 1:
      return Interleave<T, 1>(rows, width, out);
    case 2:
      return Interleave<T, 2>(rows, width, out);
    case 3:
      return Interleave<T, 3>(rows, width, out);
    case 4:
      return Interleave<T, 4>(rows, width, out);
    case 8:
      return Interleave<T, 8>(rows, width, out);
    case 16:
      return Interleave<T, 16>(rows, width, out);
    case 32:
      return Interleave<T, 32>(rows, width, out);
  }
}

void PackRow(const uint8_t* const* rows, uint32_t count, uint32_t bpp, size_t width, uint8_t* out) {
  (bpp == 1 ? PackElements<uint8_t> : PackElements<uint16_t>)(rows, count, width, out);
}

}  // namespace
}  // namespace bv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace bv {
namespace {

HWY_EXPORT(PackRow);

constexpr uint32_t kMaxPlanes = 32;

struct pack_params_t {
  const image_plane_desc_t* in_desc;
  const uint8_t* const* in_planes;
  uint32_t num_planes;
  const image_plane_desc_t* out_desc;
  uint8_t* out_plane;
  const thread_info_t* thread_info;
};

// Widened before the product, which could wrap in 32 bits.
constexpr uint64_t LineSize(uint32_t width, uint32_t bpp) {
  return RoundUp(uint64_t{width} * bpp, kVectorBytes);
}

// The row of zeros that stands for every row of a missing plane: the start of the lent scratch, or
// a block from the heap.
class ZeroLine {
 public:
  // Checks the lent scratch, or that the heap can give the line. Takes nothing yet.
  bool Init(const image_plane_desc_t* in_desc, const scratch_info_t* scratch) {
    // The first test of in_desc in either entry point; check_pack_params reads through it without
    // one, so Init has to come first.
    BV_REQUIRE(in_desc, false, "%s: Received NULL input plane desc.\n", __func__);
    size_ = LineSize(in_desc->width, in_desc->bpp.num);
    scratch_ = scratch;
    if (scratch) return CheckScratch("CheckScratchInfo", *scratch, size_, kVectorBytes);
    BV_REQUIRE(IsHeapScratchSize(size_), false,
               "%s: Failed to allocate memory for shared scratch.\n", __func__);
    return true;
  }

  // Takes the line and clears it.
  bool Take() {
    if (!scratch_) {
      block_ = HeapScratch(size_);
      BV_REQUIRE(block_, false, "%s: Failed to allocate memory for shared scratch.\n", __func__);
    }
    // Clears the line on each call, even when no plane is missing, so lent scratch loses its
    // contents. Until then data() is null.
    data_ = static_cast<uint8_t*>(std::memset(scratch_ ? scratch_->ptr : block_.get(), 0, size_));
    return true;
  }

  const uint8_t* data() const { return data_; }

 private:
  uint64_t size_ = 0;
  const scratch_info_t* scratch_ = nullptr;
  HeapPtr<uint8_t> block_;
  const uint8_t* data_ = nullptr;
};

bool check_valid_num_planes(uint32_t num_planes) {
  BV_REQUIRE(image_plane_pack_query_num_planes_supported(num_planes), false,
             "%s: Invalid number of planes: %lu\n", __func__, num_planes);
  return true;
}

bool check_valid_plane_desc(const image_plane_desc_t* desc) {
  if (!CheckWholePixels(__func__, desc)) return false;
  // The mask works for a bpp that is a power of two. For 0 it would be all ones, so that case
  // skips the test.
  BV_REQUIRE(desc->bpp.num == 0 || (desc->stride & (desc->bpp.num - 1)) == 0, false,
             "%s: Received unaligned stride %lu\n", __func__, desc->stride);
  return true;
}

bool check_valid_in_out_plane_desc(const image_plane_desc_t& in, const image_plane_desc_t& out,
                                   uint32_t num_planes) {
  // Only byte widths have to agree, not pixel counts: four 1-byte planes of width 8 fit an output
  // of 8 pixels of 4 bytes, or of 32 pixels of 1.
  BV_REQUIRE(ByteWidth(in) * num_planes == ByteWidth(out), false,
             "%s: Invalid output plane byte width\n", __func__);
  BV_REQUIRE(in.height == out.height, false,
             "%s: Received mismatching plane heights in: %lu, out: %lu\n", __func__, in.height,
             out.height);
  return true;
}

// The first `num_required` planes must exist, and none may follow a missing one.
bool check_valid_plane_ptrs(const uint8_t* const* planes, uint32_t count, uint32_t num_required,
                            uint32_t bpp) {
  // With none required, the planes {a, b, null, null} pass, while {a, null, c, null} fails at
  // index 2.
  for (uint32_t i = 0; i < count; ++i) {
    BV_REQUIRE(planes[i] || i >= num_required, false, "%s: Received NULL plane ptr in index %d\n",
               __func__, i);
    BV_REQUIRE(!planes[i] || i == 0 || planes[i - 1], false,
               "%s: Received non NULL plane ptr in index %d", __func__, i);
    BV_REQUIRE((AddressOf(planes[i]) & (bpp - 1)) == 0, false,
               "%s: Received unaligned plane ptr %p in index %d\n", __func__, planes[i], i);
  }
  return true;
}

bool check_pack_params(const pack_params_t& params) {
  BV_REQUIRE(params.in_planes, false, "%s: Received NULL args\n", "check_valid_plane_ptrs");
  const uint32_t bpp = params.in_desc->bpp.num;
  // The output pointer is held to the input's bpp, the size of the elements stored there. Its
  // stride is held to the output's own.
  return check_valid_num_planes(params.num_planes) && check_valid_plane_desc(params.in_desc) &&
         check_valid_plane_desc(params.out_desc) &&
         check_valid_in_out_plane_desc(*params.in_desc, *params.out_desc, params.num_planes) &&
         check_valid_plane_ptrs(params.in_planes, params.num_planes, /*num_required=*/0, bpp) &&
         check_valid_plane_ptrs(&params.out_plane, 1, /*num_required=*/1, bpp) &&
         check_thread_info_valid(params.thread_info);
}

std::array<const uint8_t*, kMaxPlanes> InputRows(const pack_params_t& params, const ZeroLine& zeros,
                                                 uint32_t y) {
  // Left uninitialized, so entries from num_planes on must not be read.
  std::array<const uint8_t*, kMaxPlanes> rows;
  for (uint32_t k = 0; k < params.num_planes; ++k) {
    const uint8_t* plane = params.in_planes[k];
    rows[k] = plane ? Row(plane, params.in_desc->stride, y) : zeros.data();
  }
  return rows;
}

// Whether the output has any bytes. A call without them reads no line.
bool HasBytes(const pack_params_t& params) {
  const image_plane_desc_t& in = *params.in_desc;
  return in.width > 0 && in.height > 0 && params.num_planes > 0;
}

void pack_bwe_range(const pack_params_t& params, const ZeroLine& zeros, RowRange rows) {
  const image_plane_desc_t& in = *params.in_desc;
  for (uint32_t y = rows.begin; y < rows.end; ++y) {
    const auto in_rows = InputRows(params, zeros, y);
    uint8_t* out = Row(params.out_plane, params.out_desc->stride, y);
    HWY_DYNAMIC_DISPATCH(PackRow)(in_rows.data(), params.num_planes, in.bpp.num, in.width, out);
  }
}

int pack_bwe_mt(const pack_params_t& params, ZeroLine& zeros) {
  // A call without bytes takes no line and packs no row, but its group answers as for any other.
  const bool has_bytes = HasBytes(params);
  if (has_bytes) {
    BV_REQUIRE(image_plane_pack_query_bpp_in_supported(params.in_desc->bpp.num), BV_FAILED,
               "%s: Unable to resolve pack fptr\n", __func__);
    if (!zeros.Take()) return BV_FAILED;
  }
  // The lambda borrows params and zeros by reference, so both must outlive the bands. Bands write
  // separate output rows and only read the zeros.
  return ForEachBand(__func__, params.thread_info, params.in_desc->height, [&](RowRange rows) {
    if (has_bytes) pack_bwe_range(params, zeros, rows);
  });
}

// Elements move as bytes: an output of one byte per pixel may have an odd stride.
template <size_t kBpp>
int pack_ref(const pack_params_t& params, const ZeroLine& zeros) {
  for (uint32_t y = 0; y < params.in_desc->height; ++y) {
    const auto rows = InputRows(params, zeros, y);
    uint8_t* out = Row(params.out_plane, params.out_desc->stride, y);
    for (size_t x = 0; x < params.in_desc->width; ++x) {
      for (size_t k = 0; k < params.num_planes; ++k) {
        // With 3 planes of 2 bytes, x = 4 and k = 1 copy from byte 8 of row 1 to byte (4 × 3 + 1)
        // × 2 = 26.
        std::memcpy(out + (x * params.num_planes + k) * kBpp, rows[k] + x * kBpp, kBpp);
      }
    }
  }
  return BV_OK;
}

}  // namespace
}  // namespace bv

bool image_plane_pack_query_num_planes_supported(uint32_t num_planes) {
  // Raising the largest count also means raising kMaxPlanes, which sizes the array in InputRows.
  return num_planes <= 4 || num_planes == 8 || num_planes == 16 || num_planes == bv::kMaxPlanes;
}

bool image_plane_pack_query_bpp_in_supported(uint32_t bpp) { return bpp == 1 || bpp == 2; }

// The same size that Init demands of lent scratch. One line serves all missing planes, rows and
// threads, so none of their counts matters.
uint32_t image_plane_pack_get_scratch_size(uint32_t width, uint32_t bpp) {
  return bv::LineSize(width, bpp);
}

// With a null `scratch` the line of zeros comes from the heap and lives as long as `zeros`, to the
// end of the call.
int image_plane_pack(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                     uint32_t num_planes, const image_plane_desc_t* out_desc, uint8_t* out,
                     const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::pack_params_t params = {in_desc, in_planes, num_planes, out_desc, out, threads};
  bv::ZeroLine zeros;
  if (!zeros.Init(in_desc, scratch) || !bv::check_pack_params(params)) return BV_FAILED;
  return bv::pack_bwe_mt(params, zeros);
}

int image_plane_pack_ref(const image_plane_desc_t* in_desc, const uint8_t* const* in_planes,
                         uint32_t num_planes, const image_plane_desc_t* out_desc, uint8_t* out,
                         const scratch_info_t* scratch, const thread_info_t* threads) {
  const bv::pack_params_t params = {in_desc, in_planes, num_planes, out_desc, out, threads};
  bv::ZeroLine zeros;
  if (!zeros.Init(in_desc, scratch) || !bv::check_pack_params(params)) return BV_FAILED;
  // Tested ahead of the empty case, so an unsupported bpp fails here even without pixels. Past it,
  // bpp is 1 or 2, which the last line relies on.
  if (!image_plane_pack_query_bpp_in_supported(in_desc->bpp.num)) return BV_FAILED;
  if (!bv::HasBytes(params)) return BV_OK;
  if (!zeros.Take()) return BV_FAILED;
  return in_desc->bpp.num == 1 ? bv::pack_ref<1>(params, zeros) : bv::pack_ref<2>(params, zeros);
}

#endif  // HWY_ONCE
