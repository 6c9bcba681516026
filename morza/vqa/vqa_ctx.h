// The session's context, which its callers never look into.
#pragma once

#include "morza/vqa/vqa_algo.h"
#include "morza/vqa/vqa_dma.h"
#include "morza/vqa/vqa_dsp.h"

struct vqa_ctx {
  vqa_state_t state;
  vqa_open_params_t stream;    // Its format may be a compressed one.
  buf_desc_grp_t scratch_grp;  // Empty unless scratch is set.
  vqa_limits_t limits;         // Of the frames that the algorithm reads in place.
  image_t algo_in_image;       // Takes the others, decoded or copied.
  vqa_algo_ctx_t algo_ctx;
  vqa_dma_slot_t dma;
  uint32_t owned;  // Whether the context is on the heap rather than in the caller's memory.
  uint32_t lpm;
};

namespace vqa {

// The stream as the algorithm takes it, after a compressed frame has been decoded.
inline vqa_algo_open_params_t LinearStream(const vqa_open_params_t& stream) {
  return {bv::dma::LinearTwin(stream.fmt), stream.width, stream.height};
}

}  // namespace vqa
