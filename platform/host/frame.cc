/*
 * Backs an NV12 frame with one private mapping: the padded luma rows come first, and rows of
 * interleaved U and V bytes follow them at the same stride. Port describes that layout to the
 * library, and the two chroma converters translate between it and separate planes.
 */
#include "platform/host/frame.h"

#include <sys/mman.h>

#include "morza/runtime/integer.h"
#include "platform/host/error.h"
#include "platform/host/mosa_codec.h"

namespace host {

Memory::Memory(uint32_t size) : size_(size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) FailWithErrno("cannot allocate ", size, " bytes");
  madvise(mapped, size, MADV_HUGEPAGE);  // Only a hint. A frame spans thousands of small pages.
  data_ = static_cast<uint8_t*>(mapped);
}

Memory::~Memory() { munmap(data_, size_); }

// The memory is sized from the stride and scanlines, which is why the class declares it after
// them: members are initialised in declaration order. The 3 / 2 adds half as many chroma rows as
// luma rows.
Frame::Frame(Size size)
    : size_(size),
      stride_(bv::RoundUp(size.width, bv::kVectorBytes)),
      scanlines_(bv::RoundUp(size.height, MosaCodec::kTile.height)),
      memory_(stride_ * scanlines_ * 3 / 2) {}

telvo_port_params_t Frame::Port(bool mosa) const {
  return {static_cast<uint16_t>(size_.width), static_cast<uint16_t>(size_.height),
          static_cast<uint16_t>(stride_), static_cast<uint16_t>(scanlines_),
          mosa ? TELVO_COLOR_MOSA_8BIT_A : TELVO_COLOR_YUV420_8BIT_A};
}

void Frame::SetChroma(const uint8_t* u, const uint8_t* v) {
  const size_t pairs = size_.width / 2;
  for (size_t y = 0; y < size_.height / 2; ++y, u += pairs, v += pairs) {
    uint8_t* row = ChromaRow(y);
    for (size_t x = 0; x < pairs; ++x) {
      row[2 * x] = u[x];
      row[2 * x + 1] = v[x];
    }
  }
}

void Frame::GetChroma(uint8_t* u, uint8_t* v) const {
  const size_t pairs = size_.width / 2;
  for (size_t y = 0; y < size_.height / 2; ++y, u += pairs, v += pairs) {
    const uint8_t* row = ChromaRow(y);
    for (size_t x = 0; x < pairs; ++x) {
      u[x] = row[2 * x];
      v[x] = row[2 * x + 1];
    }
  }
}

}  // namespace host
