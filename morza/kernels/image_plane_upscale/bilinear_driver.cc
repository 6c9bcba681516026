// The vector path of the bilinear upscale: the split into bands, and the walk down a band.
#include <algorithm>

#include "morza/kernels/image_plane_upscale/bilinear_kernels.h"
#include "morza/kernels/image_plane_upscale/bilinear_paths.h"
#include "morza/runtime/log.h"
#include "morza/runtime/memory.h"

namespace bv::bilinear {
namespace {

constexpr size_t kMaxNum = 3;

// The layout whose planes start at row `y` of those of `layout`.
upscale_pix_layout_t RowOf(upscale_pix_layout_t layout, ptrdiff_t stride, uint32_t y) {
  for (uint32_t i = 0; i < layout.num_planes; ++i) {
    layout.planes[i] = Row(layout.planes[i], stride, y);
  }
  return layout;
}

// Walks down a band with den + 1 line buffers. The first holds the sums of the input row that the
// walk has reached. The others hold copies of the den rows below it, in the output's layout and
// with the edges repeated, so that the kernels see neither layouts nor edges. Each buffer is
// shared evenly by the output's planes.
class BandWalker {
 public:
  BandWalker(const upscale_params_t& params, uint8_t* buffers, size_t buffer_bytes)
      : params_(params),
        factor_(FactorOf(params)),
        kernels_(SelectRowKernels(*params.out_layout, factor_)),
        row_bytes_(size_t{params.in_desc->width} * params.out_desc->bpp.num),
        buffers_(*params.out_layout),
        buffer_bytes_(buffer_bytes) {
    for (uint32_t i = 0; i < buffers_.num_planes; ++i) {
      buffers_.planes[i] = buffers + i * (buffer_bytes / buffers_.num_planes);
    }
  }

  // `second` is null, or a further output of the same size.
  void Walk(RowRange rows, const upscale_params_t* second) const {
    const upscale_pix_layout_t top = Fetch(rows.begin, 1);
    for (uint32_t i = 0; i < top.num_planes; ++i) {
      kernels_.scaler(top.planes[i], Line(i), DivideRoundingUp(row_bytes_, kChunkBytes));
    }

    uint32_t out_y = factor_.Scale(rows.begin);
    for (uint32_t y = rows.begin; y < rows.end; y += factor_.den, out_y += factor_.num) {
      const upscale_pix_layout_t next = Fetch(y + 1, 1);
      const upscale_pix_layout_t last = factor_.den == 1 ? next : Fetch(y + 2, 2);
      const upscale_pix_layout_t out = OutputRow(params_, out_y);
      for (uint32_t i = 0; i < out.num_planes; ++i) {
        Translate(next.planes[i], last.planes[i], Line(i), out.planes[i]);
      }
      // The first output's rows are still in the cache.
      for (uint32_t i = 0; second && i < factor_.num; ++i) {
        CopyRow(OutputRow(params_, out_y + i), OutputRow(*second, out_y + i),
                second->out_desc->width);
      }
    }
  }

 private:
  static upscale_pix_layout_t OutputRow(const upscale_params_t& params, uint32_t y) {
    return RowOf(*params.out_layout, params.out_desc->stride, y);
  }

  uint16_t* Line(uint32_t plane) const {
    return reinterpret_cast<uint16_t*>(buffers_.planes[plane]);
  }

  void CopyRow(const upscale_pix_layout_t& from, const upscale_pix_layout_t& to,
               size_t width) const {
    if (from.num_planes > to.num_planes) {
      kernels_.interleave(from.planes, width, to.planes[0]);
    } else if (from.num_planes < to.num_planes) {
      kernels_.deinterleave(from.planes[0], width, to.planes[0], to.planes[1]);
    } else {
      const size_t bytes = width * SampleBytes(to) * (to.components_per_pix / to.num_planes);
      for (uint32_t i = 0; i < to.num_planes; ++i) {
        bv_opt_memcpy(to.planes[i], from.planes[i], bytes);
      }
    }
  }

  // Copies input row `y` into a line buffer. The last row of the picture repeats below it.
  upscale_pix_layout_t Fetch(uint32_t y, uint32_t buffer) const {
    const image_plane_desc_t& in = *params_.in_desc;
    const upscale_pix_layout_t copy = RowOf(buffers_, buffer_bytes_, buffer);
    CopyRow(RowOf(*params_.in_layout, in.stride, std::min(y, in.height - 1)), copy, in.width);
    const size_t pixel_bytes = params_.out_desc->bpp.num;
    for (uint32_t i = 0; i < copy.num_planes; ++i) {
      uint8_t* end = copy.planes[i] + row_bytes_;
      bv_opt_memcpy(end, end - pixel_bytes, pixel_bytes);
    }
    return copy;
  }

  // Writes num rows of one plane. A partial last chunk goes by way of the stack.
  void Translate(const uint8_t* next, const uint8_t* last, uint16_t* line, uint8_t* out) const {
    const uint32_t stride = params_.out_desc->stride;
    kernels_.translator(next, last, line, row_bytes_ / kChunkBytes, out, stride);
    const size_t rest = row_bytes_ % kChunkBytes;
    if (rest == 0) return;

    const size_t done = row_bytes_ - rest;
    const size_t written = factor_.Scale(done);
    alignas(kVectorBytes) uint8_t tail[kMaxNum][kMaxNum * kChunkBytes];
    kernels_.translator(next + done, last + done, line + written / SampleBytes(buffers_), 1,
                        reinterpret_cast<uint8_t*>(tail), sizeof(tail[0]));
    bv_opt_memcpy_rect(out + written, factor_.Scale(rest), factor_.num, stride, tail,
                       sizeof(tail[0]));
  }

  const upscale_params_t& params_;
  Factor factor_;
  RowKernels kernels_;
  size_t row_bytes_;              // Of one plane of a fetched row.
  upscale_pix_layout_t buffers_;  // The first line buffer; the others follow like rows.
  size_t buffer_bytes_;
};

std::optional<Factor> VerticalFactor(const upscale_params_t& params) {
  return ExactFactor(params.in_desc->height, params.out_desc->height);
}

// One band of input rows. `scratch` is null or holds BandScratchBytes.
int upscale_bilinear_bwe_range(const upscale_params_t& first, const upscale_params_t* second,
                               uint8_t* scratch, RowRange rows) {
  const uint32_t width = first.in_desc->width;
  if (rows.begin == rows.end || width == 0) return BV_OK;

  BV_REQUIRE(!second || first.in_layout->bitwidth == 8, BV_FAILED,
             "%s: Dual upscale is not supported in 10 bit mode\n", __func__);
  HeapPtr<uint8_t> heap_block;
  if (!scratch) {
    heap_block = HeapScratch(BandScratchBytes(first));
    BV_REQUIRE(heap_block, BV_FAILED, "%s: Unable to allocate scratch\n", __func__);
    scratch = heap_block.get();
  }

  const BandWalker walker(
      first, scratch + AlignmentGap(AddressOf(scratch), kVectorBytes),
      LineBufferBytes(width, FactorOf(first), first.in_layout->components_per_pix));
  walker.Walk(rows, second);
  return BV_OK;
}

uint8_t* ScratchOfBand(const upscale_params_t& params, uint32_t band) {
  return params.scratch ? Row(params.scratch->ptr, BandScratchBytes(params), band) : nullptr;
}

int upscale_bilinear_bwe_mt(const upscale_params_t& first, const upscale_params_t* second) {
  const uint32_t num_bands = JobCount(*first.threads);
  // The entry points leave the size untested for a width of 0.
  BV_REQUIRE(!first.scratch || BandScratchBytes(first) * num_bands <= first.scratch->size,
             BV_FAILED, "%s: Provided scratch too small\n", __func__);
  const std::optional<Factor> factor = VerticalFactor(first);
  if (!factor) return BV_FAILED;

  return RunJobs(__func__, first.threads->thread_group, num_bands, [&](uint32_t band) {
    return upscale_bilinear_bwe_range(
        first, second, ScratchOfBand(first, band),
        EvenBand(first.in_desc->height, num_bands, band, factor->den));
  });
}

// One pass over the input, for one output or for two of the same size.
int RunPass(const upscale_params_t& first, const upscale_params_t* second) {
  if (first.threads) return upscale_bilinear_bwe_mt(first, second);
  if (!VerticalFactor(first)) return BV_FAILED;
  return upscale_bilinear_bwe_range(first, second, ScratchOfBand(first, 0),
                                    {0, first.in_desc->height});
}

}  // namespace

int upscale_bilinear_bwe(const upscale_params_t& first, const upscale_params_t* second) {
  if (first.in_desc->height == 0) return BV_OK;
  if (!second) return RunPass(first, nullptr);

  if (!VerticalFactor(first) || !VerticalFactor(*second)) return BV_FAILED;
  if (VerticalFactor(first) == VerticalFactor(*second)) return RunPass(first, second);
  if (const int result = RunPass(first, nullptr)) return result;
  return RunPass(*second, nullptr);
}

}  // namespace bv::bilinear
