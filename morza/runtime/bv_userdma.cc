#include "morza/runtime/bv_userdma.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "morza/runtime/integer.h"
#include "morza/runtime/log.h"
#include "platform/include/tavos.h"

constinit thread_local bv_userdma_desc_t* bv_userdma_last_desc = nullptr;

namespace {

constexpr uint32_t kPollPauseCycles = 128;

void* DescriptorPlace(bv_userdma_desc_t* handle) {
  return handle->storage + bv::AlignmentGap(bv::AddressOf(handle->storage), UDMA_DESC_ALIGN);
}

template <class Params>
udma_desc_t Head(const Params& params, uint32_t control) {
  if (params.src_bypass) control |= UDMA_SRC_BYPASS;
  if (params.dst_bypass) control |= UDMA_DST_BYPASS;
  return {.next = nullptr, .control = control | UDMA_ORDERED, .src = params.src, .dst = params.dst};
}

bool IsDone(const bv_userdma_desc_t& handle) {
  return std::atomic_ref(handle.desc->control).load(std::memory_order_acquire) & UDMA_DONE;
}

int SubmitAndWait(bv_userdma_desc_t* handle, const char* caller) {
  const int rc = bv_userdma_desc_submit(handle);
  BV_REQUIRE(rc == BV_OK, rc, "%s: Failed to submit userdma descriptor\n", caller);
  BV_REQUIRE(bv_userdma_wait_for_idle() == BV_OK, BV_FAILED,
             "%s: Failed to wait for userdma idle state\n", caller);
  return BV_OK;
}

}  // namespace

int bv_userdma_desc_init_1d(bv_userdma_desc_t* handle, const bv_userdma_1d_params_t* params) {
  if (!handle || !params) return BV_USERDMA_NULL_ARGUMENT;
  handle->desc =
      new (DescriptorPlace(handle)) udma_desc_t(Head(*params, params->length & UDMA_LENGTH_MASK));
  return BV_OK;
}

int bv_userdma_desc_init_2d(bv_userdma_desc_t* handle, const bv_userdma_2d_params_t* params) {
  if (!handle || !params) return BV_USERDMA_NULL_ARGUMENT;
  BV_REQUIRE(params->width <= params->src_stride, BV_FAILED,
             "%s: Source stride may not be less than width\n", __func__);
  BV_REQUIRE(params->width <= params->dst_stride, BV_FAILED,
             "%s: Destination stride may not be less than width\n", __func__);
  auto* desc = new (DescriptorPlace(handle)) udma_desc_2d_t{
      .head = Head(*params, UDMA_TYPE_2D),
      .width = static_cast<uint16_t>(params->width),
      .height = static_cast<uint16_t>(params->height),
      .src_stride = static_cast<uint16_t>(params->src_stride),
      .dst_stride = static_cast<uint16_t>(params->dst_stride),
  };
  handle->desc = &desc->head;
  return BV_OK;
}

int bv::InitUncutUserDmaDesc(bv_userdma_desc_t& handle, const bv_userdma_2d_params_t& params) {
  const uint32_t largest =
      std::max({params.width, params.height, params.src_stride, params.dst_stride});
  BV_REQUIRE(largest <= UINT16_MAX, BV_FAILED, "%s: Size or stride %lu exceeds the limit of %lu\n",
             __func__, largest, UINT16_MAX);
  return bv_userdma_desc_init_2d(&handle, &params);
}

int bv_userdma_desc_submit(bv_userdma_desc_t* handle) {
  return bv_userdma_desc_batch_submit(handle, 1);
}

int bv_userdma_desc_batch_submit(bv_userdma_desc_t* handles, int32_t count) {
  if (!handles) return BV_USERDMA_NULL_ARGUMENT;
  BV_REQUIRE(count >= 0, BV_FAILED, "%s: The descriptor batch size cannot be negative\n", __func__);
  if (count == 0) return BV_OK;
  for (int32_t i = 0; i < count; ++i) {
    BV_REQUIRE(!IsDone(handles[i]), BV_FAILED,
               "%s: Descriptor %d must be initialized before submitting\n", __func__, i);
    handles[i].desc->next = i + 1 < count ? handles[i + 1].desc : nullptr;
  }

  const uint32_t state = udma_poll() & UDMA_STATE_MASK;
  if (state == UDMA_STATE_IDLE) {
    udma_release_barrier();
    udma_start(handles[0].desc);
  } else {
    BV_REQUIRE(state == UDMA_STATE_RUNNING, BV_FAILED,
               "%s: DMA not idle or running. Submission failed\n", __func__);
    BV_REQUIRE(bv_userdma_last_desc, BV_FAILED,
               "%s: Last descriptor not found for linking. Submission failed\n", __func__);
    udma_release_barrier();
    udma_link(bv_userdma_last_desc->desc, handles[0].desc);
  }
  udma_poll();
  bv_userdma_last_desc = &handles[count - 1];
  return BV_OK;
}

int bv_userdma_desc_is_done(const bv_userdma_desc_t* handle, bool* done) {
  if (!handle || !done) return BV_USERDMA_NULL_ARGUMENT;
  *done = IsDone(*handle);
  if (!*done) udma_poll();
  return BV_OK;
}

int bv_userdma_desc_poll(const bv_userdma_desc_t* handle) {
  if (!handle) return BV_USERDMA_NULL_ARGUMENT;
  while (!IsDone(*handle)) {
    udma_poll();
    tavos_pause(kPollPauseCycles);
  }
  tavos_pause(kPollPauseCycles);
  return BV_OK;
}

int bv_userdma_wait_for_idle() {
  return (udma_wait() & UDMA_STATE_MASK) == UDMA_STATE_IDLE ? BV_OK : BV_FAILED;
}

int bv_userdma_memcpy(void* dst, const void* src, size_t length) {
  if ((!dst || !src) && length != 0) return BV_FAILED;
  BV_REQUIRE(length <= UDMA_LENGTH_MASK, BV_FAILED, "%s: Length %zu exceeds the limit of %lu\n",
             __func__, length, UDMA_LENGTH_MASK);
  const bv_userdma_1d_params_t params = {src, dst, static_cast<uint32_t>(length)};
  bv_userdma_desc_t handle;
  bv_userdma_desc_init_1d(&handle, &params);
  return SubmitAndWait(&handle, __func__);
}

int bv_userdma_memcpy_rect(void* dst, uint32_t width, uint32_t height, uint32_t dst_stride,
                           const void* src, uint32_t src_stride) {
  if ((!dst || !src) && width != 0 && height != 0) return BV_FAILED;
  bv_userdma_desc_t handle;
  const int rc =
      bv::InitUncutUserDmaDesc(handle, {src, dst, width, height, src_stride, dst_stride});
  BV_REQUIRE(rc == BV_OK, rc, "%s: Failed to initialize userdma descriptor\n", __func__);
  return SubmitAndWait(&handle, __func__);
}
