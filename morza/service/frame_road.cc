// The way of a frame from the host's buffer sets into the super-resolution session.
#include <algorithm>
#include <numeric>

#include "morza/image/format_builders.h"
#include "morza/service/context.h"
#include "morza/service/quality_control.h"

using bv::service::IsLinear;
using bv::service::IsMosa;

namespace {

// The steps of a call all report under the entry point's name.
constexpr char kProcess[] = "telvo_svc_process_morza";

constexpr uint32_t kImmediate = 0;
constexpr uint32_t kOneFrameLate = 1;

struct telvo_roi_split_t {
  uint32_t values[5];
  uint16_t value5;
  uint8_t value6;
};

// The input buffers that a call feeds to the session. With none, it drains the frame in flight.
struct Selection {
  uint32_t first;
  uint32_t count;
  uint32_t latency;
};

// The buffers and images of one call. They own nothing.
struct Frames {
  buf_desc_t in_bufs[2];
  image_t in[2];
  image_t out;
};

void FillReport(telvo_proc_report_t* report) {
  report->header[0] = 2;
  report->header[1] = 1;
  std::ranges::fill(report->body, 0);
  report->trailer = 1;
}

bool HasBuffer(const telvo_buf_set_t& set, int32_t index) {
  return set.bufs && index < set.num_bufs && set.bufs[index].addr;
}

void ListBuffers(const char* side, const telvo_buf_set_t& set) {
  for (int32_t i = 0; set.bufs && i < set.num_bufs; ++i) {
    BV_LOG_ERROR("%s: %s buffer %d: addr=0x%zx, len=%u\n", kProcess, side, i,
                 bv::AddressOf(set.bufs[i].addr), set.bufs[i].len);
  }
}

bool SetsAreValid(const telvo_svc_morza_ctx_t& ctx, const telvo_buf_set_t& in,
                  const telvo_buf_set_t& out) {
  if (!HasBuffer(out, 0) || out.num_bufs > TELVO_MAX_BUFS_PER_SET || !HasBuffer(in, 0)) {
    BV_LOG_ERROR("%s: Invalid number of input (bufs=%d) and output (bufs=%d) buffers received\n",
                 kProcess, in.num_bufs, out.num_bufs);
    ListBuffers("input", in);
    ListBuffers("output", out);
    return false;
  }
  const auto& sizes = ctx.out_buf_attr.sizes;
  return in.width == ctx.in_port.width && in.height == ctx.in_port.height &&
         std::reduce(std::begin(sizes), std::end(sizes)) <= out.bufs[0].len;
}

void DescribeOutputSet(const telvo_svc_morza_ctx_t& ctx, telvo_buf_set_t* out) {
  out->width = ctx.out_port.width;
  out->height = ctx.out_port.height;
  out->color_fmt = ctx.out_port.color_fmt;
  out->aux0 = ctx.out_port.aux0;
  out->head_flag = 1;
  for (int32_t i = 0; i < out->num_bufs; ++i) {
    out->attrs[i] = ctx.out_buf_attr;
    out->attrs[i].buf_index = i;
  }
}

// Chooses the frames and advances the state word. A paired compressed stream works one frame
// ahead, so that a frame is encoded while the next is upscaled.
Selection Select(bool mosa, bool paired, uint32_t& state) {
  const bool running = state != TELVO_STATE_RESET;
  if (paired) {
    if (mosa && running) return {1, 1, kOneFrameLate};
    state = TELVO_STATE_PAIRED;
    return mosa ? Selection{0, 2, kOneFrameLate} : Selection{0, 1, kImmediate};
  }
  if (!mosa || running) BV_LOG_TRACE("%s: state will go to reset\n", kProcess);
  state = TELVO_STATE_RESET;
  return mosa && running ? Selection{0, 0, kOneFrameLate} : Selection{0, 1, kImmediate};
}

telvo_status_t ApplyControl(telvo_svc_morza_ctx_t* ctx, const telvo_proc_ctrl_t& ctrl) {
  const telvo_status_t status = set_telvo_ctrl_to_morza_algo_ctrl(ctx, ctrl.mode, ctrl.level);
  BV_REQUIRE(status == TELVO_SVC_OK, status, "%s: invalid morza control setting, status=%d\n",
             kProcess, status);
  ctx->vqa_active = ctrl.mode == TELVO_MODE_AUTO && ctx->vqa_enabled;
  if (!ctx->vqa_active) ctx->frame_cnt = 0;
  return TELVO_SVC_OK;
}

int DescribeLinear(const telvo_buf_set_t& set, image_fmt_desc_t* desc) {
  if (!IsLinear(set.color_fmt)) return BV_FAILED;
  return bv::service::DescribeLinearFrame(set.width, set.height, set.attrs[0], desc);
}

// The frames as the sessions see them: a compressed input has been decoded by then.
int get_input_image_fmt_desc(const telvo_buf_set_t& set, image_fmt_desc_t* desc) {
  return IsMosa(set.color_fmt) ? bv::service::DescribeDecodedFrame(set.width, set.height, desc)
                               : DescribeLinear(set, desc);
}

int get_output_image_fmt_desc(const telvo_buf_set_t& set, image_fmt_desc_t* desc) {
  return IsMosa(set.color_fmt) ? image_fmt_nv12_mosa_get_desc(set.width, set.height, desc)
                               : DescribeLinear(set, desc);
}

buf_desc_t DescOf(const telvo_buf_t& buf) { return {BUF_DESC_NO_FD, buf.addr, buf.len}; }

bool WrapInput(const telvo_svc_morza_ctx_t& ctx, const telvo_buf_set_t& in, Selection selection,
               Frames* frames) {
  // The output port says whether input is decoded, so the input must be of the same class.
  const bool mosa = IsMosa(ctx.out_port.color_fmt);
  image_fmt_desc_t desc = {};
  BV_REQUIRE(IsMosa(in.color_fmt) == mosa && get_input_image_fmt_desc(in, &desc) == BV_OK, false,
             "%s: unable to generate input image_fmt_desc\n", kProcess);
  for (uint32_t i = 0; i < selection.count; ++i) {
    frames->in_bufs[i] = DescOf(in.bufs[selection.first + i]);
    const buf_desc_t& pixels = mosa ? ctx.own_scratch : frames->in_bufs[i];
    BV_REQUIRE(pixels.ptr && image_init(&frames->in[i], &desc, &pixels) == BV_OK, false,
               "%s: unable to generate input image\n", kProcess);
  }
  return true;
}

bool WrapOutput(const telvo_buf_set_t& out, image_t* image) {
  image_fmt_desc_t desc = {};
  BV_REQUIRE(get_output_image_fmt_desc(out, &desc) == BV_OK, false,
             "%s: unable to generate output image_fmt_desc\n", kProcess);
  const buf_desc_t buf = DescOf(out.bufs[0]);
  BV_REQUIRE(image_init(image, &desc, &buf) == BV_OK, false,
             "%s: unable to generate output image\n", kProcess);
  return true;
}

telvo_status_t mosadma_decode(super_res_ctx_impl* session, const buf_desc_t* src_buf,
                              image_t* dst) {
  const image_fmt_desc_t& linear = dst->fmt_desc;
  image_fmt_desc_t desc = {};
  BV_REQUIRE(image_fmt_get_desc_tp_(image_fmt_to_mosa_inv_(linear.fmt), linear.width, linear.height,
                                    &desc) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: Failed to get src fmt desc\n", __func__);
  image_t src;
  BV_REQUIRE(image_init(&src, &desc, src_buf) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Unable to generate src image\n", __func__);
  BV_REQUIRE(super_res_decode_image(session, &src, dst) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Unable to decode mosa input\n", __func__);
  return TELVO_SVC_OK;
}

telvo_status_t Feed(telvo_svc_morza_ctx_t* ctx, const telvo_proc_state_t& state,
                    Selection selection, Frames* frames) {
  const uint16_t* split = state.roi_split;
  const telvo_roi_split_t roi = {
      {split[0], split[1], split[2], split[3], split[4]}, split[5], state.roi_split_u8};
  const auto upscale = [&](image_t* in) {
    BV_REQUIRE(super_res_process_roi_split(ctx->super_res_handle, in, state.roi_en, &roi,
                                           &frames->out, selection.latency) == BV_OK,
               TELVO_SVC_ERR_FAILED, "%s: core process failed\n", kProcess);
    return TELVO_SVC_OK;
  };

  if (selection.count == 0) return upscale(nullptr);
  for (uint32_t i = 0; i < selection.count; ++i) {
    image_t* in = &frames->in[i];
    BV_REQUIRE(!IsMosa(ctx->out_port.color_fmt) ||
                   mosadma_decode(ctx->super_res_handle, &frames->in_bufs[i], in) == TELVO_SVC_OK,
               TELVO_SVC_ERR_FAILED, "%s: Unable to decode mosa input\n", kProcess);
    if (telvo_status_t status = telvo_svc_vqa_process(ctx, in)) return status;
    if (telvo_status_t status = upscale(in)) return status;
  }
  return TELVO_SVC_OK;
}

telvo_status_t Process(telvo_svc_morza_ctx_t* ctx, const telvo_proc_ctrl_t& ctrl,
                       telvo_proc_state_t* state, const telvo_buf_set_t& in, telvo_buf_set_t* out) {
  if (!SetsAreValid(*ctx, in, *out)) return TELVO_SVC_ERR_FAILED;
  DescribeOutputSet(*ctx, out);

  if (state->state == TELVO_STATE_RESET) {
    if (telvo_status_t status = set_morza_tuning_ctrl_to_vqa_algo_ctrl(ctx)) return status;
    super_res_reset(ctx->super_res_handle);
  } else {
    // A run goes on only from the call before: a compressed stream would otherwise succeed with no
    // frame in flight to put out.
    BV_REQUIRE(ctx->run_under_way, TELVO_SVC_ERR_FAILED,
               "%s: A state of %lu is valid only as the previous call left it. Pass "
               "TELVO_STATE_RESET (0) at a stream's first call, and keep what each call leaves.\n",
               kProcess, state->state);
  }
  const Selection selection =
      Select(IsMosa(ctx->out_port.color_fmt), HasBuffer(in, 1), state->state);
  if (ctrl.update) {
    if (telvo_status_t status = ApplyControl(ctx, ctrl)) return status;
  }

  Frames frames;
  if (!WrapInput(*ctx, in, selection, &frames) || !WrapOutput(*out, &frames.out)) {
    return TELVO_SVC_ERR_UNSUPPORTED;
  }
  return Feed(ctx, *state, selection, &frames);
}

}  // namespace

int bv::service::DescribeLinearFrame(uint32_t width, uint32_t height, const telvo_buf_attr_t& attr,
                                     image_fmt_desc_t* desc) {
  const uint32_t stride = attr.strides[0];
  if (stride == 0) return BV_FAILED;
  return image_fmt_nv12_get_desc(width, height, stride, attr.sizes[0] / stride, desc);
}

telvo_status_t telvo_svc_process_morza(telvo_svc_morza_ctx_t* ctx, const telvo_proc_ctrl_t* ctrl,
                                       telvo_proc_state_t* state, uint32_t /*reserved*/,
                                       const telvo_buf_set_t* in, telvo_buf_set_t* out,
                                       telvo_proc_report_t* report) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx && ctrl && state && in && out && report);
  FillReport(report);
  const telvo_status_t status = Process(ctx, *ctrl, state, *in, out);
  if (status != TELVO_SVC_OK) {
    state->state = TELVO_STATE_RESET;
    BV_LOG_TRACE("%s: Error during processing, forcing state reset\n", __func__);
  }
  ctx->run_under_way = state->state != TELVO_STATE_RESET;
  return status;
}

telvo_status_t telvo_svc_process_reset_morza(telvo_svc_morza_ctx_t* ctx,
                                             telvo_proc_state_t* state) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx && state);
  state->state = TELVO_STATE_RESET;
  return TELVO_SVC_OK;
}
