// The life of a stream: init, open, low-power mode, close and deinit.
#include "morza/service/telvo_svc_morza.h"

#include <alloca.h>

#include <cstring>

#include "morza/runtime/heap.h"
#include "morza/service/context.h"

using bv::service::IsLinear;
using bv::service::IsMosa;

namespace {

// The steps of an open all report under the entry point's name.
constexpr char kOpen[] = "telvo_svc_open_morza";

bool TermVqa(telvo_svc_morza_ctx_t* ctx, const char* caller) {
  BV_REQUIRE(vqa_term(ctx->vqa_handle) == BV_OK, false, "%s: Failed to term VQA\n", caller);
  return true;
}

bool CloseVqa(telvo_svc_morza_ctx_t* ctx, const char* caller) {
  BV_REQUIRE(!ctx->vqa_enabled || vqa_close(ctx->vqa_handle) == BV_OK, false,
             "%s: Failed to close VQA\n", caller);
  return true;
}

bool CloseSuperRes(telvo_svc_morza_ctx_t* ctx, const char* caller) {
  BV_REQUIRE(super_res_close(ctx->super_res_handle) == BV_OK, false, "%s: Failed to close MORZA\n",
             caller);
  ctx->opened = false;
  return true;
}

// The host is about to free the scratch, and with it the stacks of any workers still running.
void TakeDownSuperRes(telvo_svc_morza_ctx_t* ctx) {
  if (ctx->opened) super_res_close(ctx->super_res_handle);
  super_res_unset_scratch(ctx->super_res_handle);
  super_res_term(ctx->super_res_handle);
}

// Installs the session's default controls, and reads them back into `ctrls`.
telvo_status_t prepare_vqa_ctrls(vqa_ctx* vqa, vqa_ctrls_t* ctrls) {
  *ctrls = {};  // The arrays that it points at are about to be replaced.
  vqa_ctrls_desc_t desc;
  vqa_ctrls_t defaults;
  const bool has_desc = vqa_get_default_ctrls_desc(vqa, &desc) == BV_OK;
  if (!has_desc) BV_LOG_ERROR("%s: Error retrieving VQA default ctrls desc", __func__);
  BV_REQUIRE(vqa_get_default_ctrls(vqa, &defaults) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Error retrieving default VQA controls\n", __func__);
  if (!has_desc) return TELVO_SVC_ERR_FAILED;

  // Arrays other than the built-in ones make the session keep copies of its own.
  const int8_t*& kernel = defaults.preproc.filter.kernel;
  const double*& xs = defaults.postproc.psnr_adjustment.table_x_values;
  const double*& ys = defaults.postproc.psnr_adjustment.table_y_values;
  const size_t kernel_size = desc.preproc.kernel_len * sizeof *kernel;
  const size_t xs_size = desc.postproc.table_x_len * sizeof *xs;
  const size_t ys_size = desc.postproc.table_y_len * sizeof *ys;
  kernel = static_cast<int8_t*>(std::memcpy(alloca(kernel_size), kernel, kernel_size));
  xs = static_cast<double*>(std::memcpy(alloca(xs_size), xs, xs_size));
  ys = static_cast<double*>(std::memcpy(alloca(ys_size), ys, ys_size));

  BV_REQUIRE(vqa_set_ctrls(vqa, &defaults) == BV_OK, TELVO_SVC_ERR_UNSUPPORTED,
             "%s: error setting VQA controls through core\n", __func__);
  BV_REQUIRE(vqa_get_ctrls(vqa, ctrls) == BV_OK, TELVO_SVC_ERR_UNSUPPORTED,
             "%s: error getting VQA controls through core\n", __func__);
  return TELVO_SVC_OK;
}

// Both sessions take linear input, since the service decodes it for them. A port of a format that
// is not served gets IMAGE_FMT_NULL.
super_res_open_params_t OpenParams(const telvo_port_params_t& in, const telvo_port_params_t& out) {
  const auto format = [](telvo_color_fmt_t fmt, image_fmt_t if_mosa) {
    return IsLinear(fmt) ? IMAGE_FMT_NV12 : IsMosa(fmt) ? if_mosa : IMAGE_FMT_NULL;
  };
  return {.in = {format(in.color_fmt, IMAGE_FMT_NV12), in.width, in.height},
          .out = {format(out.color_fmt, IMAGE_FMT_NV12_MOSA), out.width, out.height},
          .shared_mosa = true};
}

// An NV12 frame has a chroma sample for every 2 × 2 luma samples, so both of its sides are even,
// and those of an input that is upscaled by 3/2 are multiples of 4.
bool SizesAreEven(const telvo_port_params_t& in, const telvo_port_params_t& out) {
  const auto even = [](const telvo_port_params_t& port) {
    return port.width % 2 == 0 && port.height % 2 == 0;
  };
  BV_REQUIRE(even(in), false,
             "%s: The input port's %lux%lu frame has an odd side: the width and the height of an "
             "NV12 frame must be even\n",
             kOpen, in.width, in.height);
  const bool by_3_2 = 2 * uint64_t{out.width} == 3 * uint64_t{in.width} &&
                      2 * uint64_t{out.height} == 3 * uint64_t{in.height};
  BV_REQUIRE(even(out) || !by_3_2, false,
             "%s: An upscale by 3/2 of %lux%lu gives %lux%lu, which has an odd side: the width and "
             "the height of its input must be multiples of 4\n",
             kOpen, in.width, in.height, out.width, out.height);
  BV_REQUIRE(even(out), false,
             "%s: The output port's %lux%lu frame has an odd side: the width and the height of an "
             "NV12 frame must be even\n",
             kOpen, out.width, out.height);
  return true;
}

// `attr` receives the geometry of the output port's buffers, which must hold a frame of its size.
bool OutputPortHoldsItsFrames(const telvo_port_params_t& out, telvo_buf_attr_t* attr) {
  BV_REQUIRE(telvo_get_buffer_attributes(attr, out) == BV_OK, false,
             "%s: The output port's buffers of %lux%lu at stride %lu would exceed 4 GiB\n", kOpen,
             out.width, out.height, out.stride);
  image_fmt_desc_t desc;
  BV_REQUIRE(IsMosa(out.color_fmt) ||
                 bv::service::DescribeLinearFrame(out.width, out.height, *attr, &desc) == BV_OK,
             false,
             "%s: The output port's stride %lu and scanlines %lu cannot hold its %lux%lu frame: "
             "the stride must be at least the width, and the scanlines at least the height\n",
             kOpen, out.stride, out.scanlines, out.width, out.height);
  return true;
}

// The rules of the ports themselves, which the sessions cannot see: they are handed linear frames
// and the output port's frame. `out_attr` receives the geometry of the output port's buffers.
bool PortsCarryFrames(const super_res_ctx_impl* session, const telvo_port_params_t& in,
                      const telvo_port_params_t& out, telvo_buf_attr_t* out_attr) {
  // The road takes the output port's layout for the input too, so an input port of the other
  // layout would have each frame refused, or decoded from bytes that were never compressed.
  BV_REQUIRE(IsMosa(in.color_fmt) == IsMosa(out.color_fmt), false,
             "%s: The input port's color_fmt %lu and the output port's %lu are of different "
             "layouts: both must be linear (0 or 1), or both mosa (5 or 6)\n",
             kOpen, in.color_fmt, out.color_fmt);
  // A compressed input is decoded through the session's DMA use case.
  super_res_limits_t decoded = bv::kNullLimits;
  super_res_get_in_limits(session, IMAGE_FMT_NV12_MOSA, &decoded);
  BV_REQUIRE(!IsMosa(in.color_fmt) || decoded.AdmitsSize(in.width, in.height), false,
             "%s: A mosa input of %lux%lu cannot be decoded: it must be from %lux%lu to %lux%lu\n",
             kOpen, in.width, in.height, decoded.min_width, decoded.min_height, decoded.max_width,
             decoded.max_height);

  if (!SizesAreEven(in, out)) return false;
  // Each output frame is laid out in its buffer by the output port's geometry. An input frame is
  // laid out by the attributes of its own buffer set, which each call checks, so the input port's
  // stride and scanlines are not read.
  return OutputPortHoldsItsFrames(out, out_attr);
}

telvo_status_t OpenSessions(telvo_svc_morza_ctx_t* ctx, const vqa_open_params_t& vqa_params,
                            const super_res_open_params_t& params) {
  BV_REQUIRE(!ctx->vqa_enabled || vqa_open(ctx->vqa_handle, &vqa_params) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: Failed to open VQA\n", kOpen);
  bv::Rollback close_vqa([&] { CloseVqa(ctx, kOpen); });
  BV_REQUIRE(
      !ctx->vqa_enabled || prepare_vqa_ctrls(ctx->vqa_handle, &ctx->vqa_ctrls) == TELVO_SVC_OK,
      TELVO_SVC_ERR_FAILED, "%s: Failed to initialize vqa algo ctrls\n", kOpen);

  BV_REQUIRE(super_res_open(ctx->super_res_handle, &params) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Failed to open MORZA\n", kOpen);
  ctx->opened = true;
  bv::Rollback close_super_res([&] { CloseSuperRes(ctx, kOpen); });
  super_res_ctrls_t ctrls;
  BV_REQUIRE(super_res_get_default_ctrls(ctx->super_res_handle, &ctrls) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: Failed to retrieve default MORZA controls\n", kOpen);
  BV_REQUIRE(super_res_set_ctrls(ctx->super_res_handle, &ctrls) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Failed to set default MORZA controls\n", kOpen);

  close_super_res.Dismiss();
  close_vqa.Dismiss();
  return TELVO_SVC_OK;
}

}  // namespace

telvo_status_t telvo_svc_init_morza(telvo_svc_morza_ctx_t** ctx, uint32_t reserved) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx);
  *ctx = bv::HeapArray<telvo_svc_morza_ctx_t>(1);
  if (!*ctx) return TELVO_SVC_ERR_FAILED;
  bv::Rollback free_ctx([&] {
    BV_LOG_ERROR("%s: Deallocate MORZA function handle\n", entry_point);
    bv::HeapFree(std::exchange(*ctx, nullptr));
  });

  BV_REQUIRE(vqa_init(&(*ctx)->vqa_handle, nullptr) == BV_OK, TELVO_SVC_ERR_FAILED,
             "%s: Failed to init VQA\n", __func__);
  bv::Rollback term_vqa([&] { TermVqa(*ctx, entry_point); });
  BV_REQUIRE(super_res_init(&(*ctx)->super_res_handle, reserved, nullptr) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: Failed to init MORZA\n", __func__);

  term_vqa.Dismiss();
  free_ctx.Dismiss();
  return TELVO_SVC_OK;
}

telvo_status_t telvo_svc_open_morza(telvo_svc_morza_ctx_t* ctx, uint32_t /*reserved*/,
                                    const telvo_port_params_t* in_port,
                                    const telvo_port_params_t* out_port) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx && in_port && out_port);
  const super_res_open_params_t params = OpenParams(*in_port, *out_port);
  const super_res_image_params_t &in = params.in, &out = params.out;
  const vqa_open_params_t vqa_params = {in.fmt, in.width, in.height};
  BV_LOG_TRACE("%s: vqa configuration (width, height, fmt) = (%lu, %lu, %ld)\n", __func__, in.width,
               in.height, in.fmt);
  BV_LOG_TRACE(
      "%s: morza configuration (in_w, in_h, in_fmt, out_w, out_h, out_fmt, shared_mosa) = (%lu, "
      "%lu, %ld, %lu, %lu, %ld, %ld)\n",
      __func__, in.width, in.height, in.fmt, out.width, out.height, out.fmt, params.shared_mosa);
  if (in.fmt == IMAGE_FMT_NULL || out.fmt == IMAGE_FMT_NULL) return TELVO_SVC_ERR_FAILED;
  // The sessions would refuse too, but only after the running stream had lost its ports.
  BV_REQUIRE(!ctx->opened, TELVO_SVC_ERR_FAILED, "%s: Failed to open MORZA\n", __func__);

  // A stream that passes these checks has frames that can pass the calls' own, and one that fails
  // them leaves the context as it was.
  telvo_buf_attr_t out_buf_attr;
  if (!PortsCarryFrames(ctx->super_res_handle, *in_port, *out_port, &out_buf_attr)) {
    return TELVO_SVC_ERR_FAILED;
  }
  const bool vqa_enabled = vqa_query_open_params_supported(ctx->vqa_handle, &vqa_params);
  if (!vqa_enabled) BV_LOG_INFO("%s: in params are not supported for VQA, disabling\n", __func__);
  BV_REQUIRE(bv::super_res::SupportsStream(ctx->super_res_handle, params), TELVO_SVC_ERR_FAILED,
             "%s: in/out params are not supported for MORZA\n", __func__);

  ctx->vqa_enabled = vqa_enabled;
  ctx->out_buf_attr = out_buf_attr;
  ctx->in_port = *in_port;
  ctx->out_port = *out_port;
  ctx->frame_cnt = 0;
  ctx->vqa_active = false;
  ctx->passthrough = false;  // The session's controls are its defaults again.
  ctx->run_under_way = false;
  return OpenSessions(ctx, vqa_params, params);
}

telvo_status_t telvo_svc_lpm_morza(telvo_svc_morza_ctx_t* ctx, uint32_t enter) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx);
  const auto set_vqa = [&](bool asleep) {
    return !ctx->vqa_enabled || (asleep ? vqa_enter_lpm : vqa_exit_lpm)(ctx->vqa_handle) == BV_OK;
  };
  const char* step = enter ? "enter" : "exit";

  BV_REQUIRE(set_vqa(enter), TELVO_SVC_ERR_FAILED, "%s: vqa_%s_lpm failed\n", __func__, step);
  bv::Rollback restore_vqa([&] {
    if (!set_vqa(!enter)) BV_LOG_ERROR("%s: Error handling for vqa_exit_lpm failed\n", entry_point);
  });
  BV_REQUIRE((enter ? super_res_enter_lpm : super_res_exit_lpm)(ctx->super_res_handle) == BV_OK,
             TELVO_SVC_ERR_FAILED, "%s: super_res_%s_lpm failed\n", __func__, step);
  restore_vqa.Dismiss();
  return TELVO_SVC_OK;
}

telvo_status_t telvo_svc_close_morza(telvo_svc_morza_ctx_t* ctx) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx);
  const bool vqa_closed = CloseVqa(ctx, __func__);
  return CloseSuperRes(ctx, __func__) && vqa_closed ? TELVO_SVC_OK : TELVO_SVC_ERR_FAILED;
}

telvo_status_t telvo_svc_deinit_morza(telvo_svc_morza_ctx_t* ctx) {
  TELVO_TRACE_CALL();
  TELVO_REQUIRE_POINTERS(ctx);
  telvo_status_t status = TermVqa(ctx, __func__) ? TELVO_SVC_OK : TELVO_SVC_ERR_FAILED;
  if (super_res_term(ctx->super_res_handle) != BV_OK) {
    BV_LOG_ERROR("%s: Failed to term MORZA\n", __func__);
    TakeDownSuperRes(ctx);
    status = TELVO_SVC_ERR_FAILED;
  }
  BV_LOG_TRACE("%s: Deallocate MORZA function handle\n", __func__);
  bv::HeapFree(ctx);
  return status;
}
