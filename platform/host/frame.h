// The memory that the host owns and lends.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "morza/service/telvo_records.h"

namespace host {

struct Size {
  uint32_t width;
  uint32_t height;

  size_t Area() const { return size_t{width} * height; }
};

inline std::ostream& operator<<(std::ostream& out, Size size) {
  return out << size.width << 'x' << size.height;
}

// The bytes of all planes of a port's buffer.
inline uint32_t BufferSize(const telvo_buf_attr_t& attr) {
  return attr.sizes[0] + attr.sizes[1] + attr.sizes[2] + attr.sizes[3];
}

// Page-aligned zeros. A page costs nothing until it is touched, and most of the scratch never is.
class Memory {
 public:
  explicit Memory(uint32_t size);
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory();

  uint8_t* data() const { return data_; }
  telvo_buf_t buf() const { return {data_, size_}; }

 private:
  uint8_t* data_;
  uint32_t size_;
};

// An NV12 frame, padded so that both the library and the DMA engine can use it in place.
class Frame {
 public:
  explicit Frame(Size size);

  Size size() const { return size_; }
  uint32_t stride() const { return stride_; }
  uint32_t scanlines() const { return scanlines_; }
  uint8_t* luma() const { return memory_.data(); }
  telvo_buf_t buf() const { return memory_.buf(); }

  // The port that carries such frames, as they are or compressed.
  telvo_port_params_t Port(bool mosa) const;

  // Convert the chroma from and to two planes without padding.
  void SetChroma(const uint8_t* u, const uint8_t* v);
  void GetChroma(uint8_t* u, uint8_t* v) const;

  std::string tags;  // What the container says of this frame alone. Passed on unread.

 private:
  uint8_t* ChromaRow(size_t y) const { return luma() + (scanlines_ + y) * stride_; }

  Size size_;
  uint32_t stride_;
  uint32_t scanlines_;
  Memory memory_;
};

}  // namespace host
