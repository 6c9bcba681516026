// The vector row kernels of the bilinear upscale.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morza/kernels/image_plane_upscale/bilinear_paths.h"

namespace bv::bilinear {

// The scaler and the translator know no edges: they take input rows in whole chunks, and may read
// up to one chunk more. The pixel that follows a row's last must repeat it; the rest is filler.
constexpr size_t kChunkBytes = kVectorBytes;

// The kernels for one plane. Its `line` holds the horizontal sums of one input row, 16 bits for
// each output sample, in an order of the kernels' own. Lines and output rows are aligned.
struct RowKernels {
  // Resamples `row` into `line`.
  void (*scaler)(const uint8_t* row, uint16_t* line, size_t chunks);

  // Writes the num output rows that lie between the row of `line` and the den rows below it, and
  // leaves the last of those in `line`. With den 1, `next_row` and `last_row` are the same.
  void (*translator)(const uint8_t* next_row, const uint8_t* last_row, uint16_t* line,
                     size_t chunks, uint8_t* out, ptrdiff_t out_stride);

  // Between two rows of one component and one row of both. They touch exactly `width` pixels.
  void (*interleave)(const uint8_t* const* rows, size_t width, uint8_t* both);
  void (*deinterleave)(const uint8_t* both, size_t width, uint8_t* first, uint8_t* second);
};

// The kernels for the planes of `layout`, on the best vector target of this processor.
RowKernels SelectRowKernels(const upscale_pix_layout_t& layout, Factor factor);

}  // namespace bv::bilinear
