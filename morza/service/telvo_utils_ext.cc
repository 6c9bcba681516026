// The geometry of a port's buffers.
#include <optional>

#include "morza/image/mosa_layout.h"
#include "morza/runtime/log.h"
#include "morza/runtime/status.h"
#include "morza/service/telvo_svc_morza.h"

namespace {

std::optional<telvo_buf_attr_t> Linear(const telvo_port_params_t& port, uint32_t sample_bytes) {
  const uint32_t stride = port.stride * sample_bytes;
  const uint32_t luma_rows = port.scanlines, chroma_rows = luma_rows / 2;
  if (!bv::FitsU32(uint64_t{stride} * (luma_rows + chroma_rows))) return std::nullopt;
  return {{.strides = {stride, stride}, .sizes = {stride * luma_rows, stride * chroma_rows}}};
}

std::optional<telvo_buf_attr_t> Compressed(const telvo_port_params_t& port, mosa_layout_t layout) {
  if (!bv::FitsU32(bv::MosaFrameSize(layout, port.width, port.height))) return std::nullopt;
  telvo_buf_attr_t attr = {};
  for (int i = 0; i < MOSA_NUM_SUB_PLANES; ++i) {
    const auto plane =
        bv::MosaSubPlaneOf(mosa_plane_size_rules[layout][i], port.width, port.height);
    attr.strides[i] = plane.stride;
    attr.sizes[i] = plane.size;
  }
  return attr;
}

std::optional<telvo_buf_attr_t> Geometry(const telvo_port_params_t& port) {
  switch (port.color_fmt) {
    case TELVO_COLOR_YUV420_8BIT_A:
    case TELVO_COLOR_YUV420_8BIT_B:
    case TELVO_COLOR_YUV420_8BIT_C:
    case TELVO_COLOR_YUV420_8BIT_D:
      return Linear(port, sizeof(uint8_t));
    case TELVO_COLOR_YUV420_16BIT:
      return Linear(port, sizeof(uint16_t));
    case TELVO_COLOR_MOSA_8BIT_A:
    case TELVO_COLOR_MOSA_8BIT_B:
      return Compressed(port, MOSA_LAYOUT_8BIT);
    case TELVO_COLOR_MOSA_10BIT_PACKED:
      return Compressed(port, MOSA_LAYOUT_10BIT_PACKED);
    case TELVO_COLOR_MOSA_16BIT:
      return Compressed(port, MOSA_LAYOUT_16BIT);
    default:
      return std::nullopt;
  }
}

}  // namespace

int telvo_get_buffer_attributes(telvo_buf_attr_t* attr, telvo_port_params_t port) {
  BV_REQUIRE(attr, BV_FAILED, "%s: Null pointer recived\n", __func__);
  const std::optional<telvo_buf_attr_t> geometry = Geometry(port);
  if (!geometry) return BV_FAILED;
  *attr = *geometry;
  return BV_OK;
}
