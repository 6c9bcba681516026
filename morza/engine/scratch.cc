/*
 * Checks lent buffers against their requirements and describes frames to be laid over them,
 * without allocating anything.
 */
#include "morza/engine/scratch.h"

#include "morza/runtime/log.h"

namespace bv {

bool CheckScratchSizes(const char* caller, const buf_desc_grp_t& group,
                       std::span<const buf_desc_grp_alloc_req_t> reqs) {
  for (size_t i = 0; i < reqs.size(); ++i) {
    BV_REQUIRE(group.descs[i].size >= reqs[i].size, false,
               "%s: Incorrect buffer %d in scratch group, expecting size at least: %lu, got: %lu\n",
               caller, i, reqs[i].size, group.descs[i].size);
  }
  return true;
}

int DescribeBudgetFrame(const FrameLimits& limits, uint32_t width, uint32_t height,
                        image_fmt_desc_t* out) {
  // With a stride alignment of 256, a width of 1000 needs 2000 bytes a row and gets 2048. The
  // scanlines equal the height, so a padded last plane is no larger than a tight one.
  return image_fmt_get_desc_(IMAGE_FMT_P010, width, height,
                             limits.UpperStride(width * sizeof(uint16_t)), height,
                             IMAGE_LAST_PLANE_PADDED, out);
}

int InitImageAt(image_t* image, const image_fmt_desc_t& desc, void* block, uint32_t size) {
  const buf_desc_t buf = {.fd = BUF_DESC_NO_FD, .ptr = block, .size = size};
  return image_init(image, &desc, &buf);
}

}  // namespace bv
