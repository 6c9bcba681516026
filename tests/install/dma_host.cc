// A host that makes its own mosa frames through the DMA engine's interface, as a host of a mosa
// stream may: one frame goes to the layout of a mosa port and back, and must come back whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "morza/image/format.h"
#include "morza/service/telvo_svc_morza.h"
#include "platform/include/mosadma.h"

namespace {

constexpr uint16_t kWidth = 64, kHeight = 32;
constexpr uint32_t kPage = 4096;

void* Allocate(uint32_t len) {
  // `aligned_alloc` wants a length that is a multiple of the alignment, so the 3072 bytes of the
  // linear frame become 4096.
  return std::aligned_alloc(kPage, (len + kPage - 1) / kPage * kPage);
}

// The size, stride and linear format describe the linear side in either direction. What makes an
// encode or a decode is which buffer is the source.
DmaFrameProps Props(const void* src, void* dst) {
  DmaFrameProps props = {};
  props.base.src = src;
  props.base.dst = dst;
  props.base.width = kWidth;
  props.base.height = kHeight;
  props.base.stride = props.linear_stride = kWidth;
  props.base.format = DMA_FMT_NV12;
  props.linear_format = IMAGE_FMT_NV12;
  return props;
}

}  // namespace

int main() {
  const telvo_port_params_t port = {kWidth, kHeight, kWidth, kHeight, TELVO_COLOR_MOSA_8BIT_A};
  telvo_buf_attr_t attr;
  if (telvo_get_buffer_attributes(&attr, port) != 0) return 1;
  uint32_t compressed_len = 0;
  // The length of the compressed frame is taken from the service, as the sum of its port's sizes,
  // so the engine's output is held to the layout that the port expects.
  for (const uint32_t size : attr.sizes) compressed_len += size;

  const uint32_t linear_len = kWidth * kHeight * 3 / 2,
                 scratch_len = u32DmaApp3_GetConfigBuffSize();
  auto* frame = static_cast<uint8_t*>(Allocate(linear_len));
  auto* back = static_cast<uint8_t*>(Allocate(linear_len));
  void* compressed = Allocate(compressed_len);
  void* scratch = Allocate(scratch_len);
  // 7 is odd, so 256 bytes in a row take 256 different values, and shifted or swapped data shows
  // in the comparison.
  for (uint32_t i = 0; i < linear_len; ++i) frame[i] = static_cast<uint8_t>(i * 7);

  const DmaFrameProps encode = Props(frame, compressed), decode = Props(compressed, back);
  void* engine = vpDmaApp3_open(&decode, &encode, scratch, scratch_len);
  // The order matters: nothing runs without an engine, the decode reads what the encode wrote, and
  // `back` is compared once the decode has filled it.
  const bool whole = engine && nDmaApp3_encode(engine, &encode) == DMA_SUCCESS &&
                     nDmaApp3_decode(engine, &decode) == DMA_SUCCESS &&
                     std::memcmp(frame, back, linear_len) == 0;
  // Closes the engine even after a failed round trip, and before its scratch memory is freed.
  const bool closed = engine && nDmaApp3_close(engine) == DMA_SUCCESS;
  std::free(scratch);
  std::free(compressed);
  std::free(back);
  std::free(frame);
  if (!whole || !closed)
    std::fputs("The frame did not come back from the DMA engine whole.\n", stderr);
  return whole && closed ? EXIT_SUCCESS : EXIT_FAILURE;
}
