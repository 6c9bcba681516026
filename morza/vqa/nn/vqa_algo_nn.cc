// The calls that concern one stream alone.
#include "morza/vqa/nn/vqa_algo_nn.h"

#include "morza/runtime/rollback.h"
#include "morza/vqa/nn/vqa_algo_nn_shared.h"

using vqa::CheckCall;
using vqa::kAnyAlgoState;
using vqa::Only;

namespace {

// The smallest frame is the network's own input size, which init has put into the tensor's
// description. That is why the limits can be asked for before any module is loaded.
vqa_limits_t InLimits(const vqa_algo_nn_ctx_t& ctx) {
  return {.min_width = ctx.in_tensor.desc.shape.width,
          .min_height = ctx.in_tensor.desc.shape.height,
          .max_width = VQA_MAX_FRAME_SIDE,
          .max_height = VQA_MAX_FRAME_SIDE,
          .width_alignment = 1,
          .height_alignment = 1,
          .addr_alignment = bv::kVectorBytes,
          .stride_alignment = 1};
}

// Serves the four queries that have nothing but a placeholder to report. `caller` is passed in
// because __func__ would name this helper in the log.
template <class Record>
int GetPlaceholder(const char* caller, const char* action, const vqa_algo_nn_ctx_t* ctx,
                   Record* out) {
  if (int rc = CheckCall(caller, action, ctx, kAnyAlgoState, out)) return rc;
  *out = {VQA_ALGO_NN_CTRLS_PLACEHOLDER};
  return VQA_OK;
}

// Lays a described tensor out. `step` and `side` name it in the log.
int InitTensorBuf(const char* step, const char* side, image_tensor_t& tensor,
                  vqa_scratch_mgr_t* scratch) {
  // The same function sizes the budget in vqa_algo_nn_get_scratch_size, so the two have to change
  // together.
  const uint32_t size = image_tensor_desc_get_recommended_buf_size(&tensor.desc);
  tensor.buf = {vqa_scratch_mgr_alloc(scratch, size, bv::kVectorBytes), size};
  BV_REQUIRE(tensor.buf.ptr, VQA_ERR_NO_MEMORY,
             "%s: Failed to allocate scratch for %s tensor buf\n", step, side);
  // The description and the buffer passed in are the tensor's own members, so both must be filled
  // in before this call.
  const int rc = image_tensor_init(&tensor, &tensor.desc, &tensor.buf);
  BV_REQUIRE(rc == BV_OK, VQA_FAILED, "%s: Failed to init %s image tensor, ret: %d\n", step, side,
             rc);
  return VQA_OK;
}

}  // namespace

// Returns no code: after a failed check `out` is simply left as it was.
void vqa_algo_nn_get_in_limits(const vqa_algo_nn_ctx_t* ctx, vqa_limits_t* out) {
  if (CheckCall(__func__, "get in limits", ctx, kAnyAlgoState, out)) return;
  *out = InLimits(*ctx);
}

// False stands for a failed check as well as for a size out of range. vqa_algo_nn_open makes its
// own check first, so there it can only mean the size.
bool vqa_algo_nn_query_open_params_supported(const vqa_algo_nn_ctx_t* ctx,
                                             const vqa_algo_nn_open_params_t* params) {
  if (CheckCall(__func__, "query open params", ctx, kAnyAlgoState, params)) return false;
  return InLimits(*ctx).AdmitsSize(params->width, params->height);
}

int vqa_algo_nn_get_default_ctrls_desc(const vqa_algo_nn_ctx_t* ctx,
                                       vqa_algo_nn_ctrls_desc_t* out) {
  return GetPlaceholder(__func__, "get default ctrls descriptor", ctx, out);
}

int vqa_algo_nn_get_default_ctrls(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_t* out) {
  return GetPlaceholder(__func__, "get default ctrls", ctx, out);
}

int vqa_algo_nn_ctrls_get_limits(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_limits_t* out) {
  return GetPlaceholder(__func__, "get ctrls limits", ctx, out);
}

int vqa_algo_nn_get_ctrls_desc(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_desc_t* out) {
  return GetPlaceholder(__func__, "get ctrls descriptor", ctx, out);
}

int vqa_algo_nn_get_ctrls(const vqa_algo_nn_ctx_t* ctx, vqa_algo_nn_ctrls_t* out) {
  if (int rc = CheckCall(__func__, "get ctrls", ctx, kAnyAlgoState, out)) return rc;
  *out = ctx->ctrls;
  return VQA_OK;
}

int vqa_algo_nn_set_ctrls(vqa_algo_nn_ctx_t* ctx, const vqa_algo_nn_ctrls_t* ctrls) {
  if (int rc = CheckCall(__func__, "set ctrls", ctx, kAnyAlgoState, ctrls)) return rc;
  ctx->ctrls = *ctrls;
  return VQA_OK;
}

// Depends on the two descriptions alone and not on the open parameters, so a caller can size its
// scratch any time after init.
int vqa_algo_nn_get_scratch_size(const vqa_algo_nn_ctx_t* ctx, uint32_t* size) {
  if (int rc = CheckCall(__func__, "get scratch size", ctx, kAnyAlgoState, size)) return rc;
  *size = bv::ScratchBudget(InLimits(*ctx),
                            {image_tensor_desc_get_recommended_buf_size(&ctx->in_tensor.desc),
                             image_tensor_desc_get_recommended_buf_size(&ctx->out_tensor.desc)});
  return VQA_OK;
}

int vqa_algo_nn_open(vqa_algo_nn_ctx_t* ctx, const vqa_algo_nn_open_params_t* params,
                     vqa_scratch_mgr_t* scratch) {
  // Prepared means that this context holds a share of the loaded module, which process relies on.
  if (int rc = CheckCall(__func__, "open session", ctx, Only(VQA_ALGO_STATE_PREPARED), params,
                         scratch)) {
    return rc;
  }
  BV_REQUIRE(vqa_algo_nn_query_open_params_supported(ctx, params), VQA_FAILED,
             "%s: Unsupported open parameters\n", __func__);
  // Kept even if a later step fails. The state then still says prepared, and the next open
  // overwrites them.
  ctx->open_params = *params;
  uint32_t size = 0;
  BV_TRY_RET(vqa_algo_nn_get_scratch_size(ctx, &size), "%s: Failed to get scratch size, ret: %d\n");
  // Checked for both tensors together, so scratch that is too small is refused before anything is
  // taken from it.
  if (!vqa::HasScratch(__func__, scratch->cur, scratch->remaining, size)) return VQA_ERR_SCRATCH;

  if (int rc = InitTensorBuf("InitInTensorBuf", "input", ctx->in_tensor, scratch)) return rc;
  // If the output tensor fails, the input tensor must not stay initialised, since close refuses a
  // context that is not opened and would never destroy it.
  bv::Rollback destroy_input([&] { image_tensor_destroy(&ctx->in_tensor); });
  if (int rc = InitTensorBuf("InitOutTensorBuf", "output", ctx->out_tensor, scratch)) return rc;
  // Nothing can fail from here on. Without this the guard would destroy the input tensor on
  // success too.
  destroy_input.Dismiss();
  ctx->state = VQA_ALGO_STATE_OPENED;
  return VQA_OK;
}

// Goes back to prepared and not to init, so the stage can be opened again, for another frame size
// too, without loading the module anew. The next open reads both descriptions again.
int vqa_algo_nn_close(vqa_algo_nn_ctx_t* ctx) {
  if (int rc = CheckCall(__func__, "close session", ctx, Only(VQA_ALGO_STATE_OPENED))) return rc;
  image_tensor_destroy(&ctx->in_tensor);
  image_tensor_destroy(&ctx->out_tensor);
  ctx->state = VQA_ALGO_STATE_PREPARED;
  return VQA_OK;
}

// Runs on the caller's tensors; the context's own serve here only as the pattern they must match.
// For a network that is not quantized, `quant` gets a scale of 0 with the type FLOAT32, under
// which the element is to be read as it is and not scaled.
int vqa_algo_nn_process(vqa_algo_nn_ctx_t* ctx, const image_tensor_t* in, image_tensor_t* out,
                        nn_quant_params_t* quant) {
  if (int rc = CheckCall(__func__, "execute session", ctx, Only(VQA_ALGO_STATE_OPENED), in, out,
                         quant)) {
    return rc;
  }
  // The runtime is handed the tensors without any further check here, so a shape or layout other
  // than the network's has to be stopped now.
  if (in->desc != ctx->in_tensor.desc || out->desc != ctx->out_tensor.desc) {
    return VQA_ERR_FMT_MISMATCH;
  }

  // An opened context is a user of both the network and the module, so neither can go away.
  vqa_nn_shared_state& shared = *ctx->shared;
  const vqa_network_desc_t& network = *shared.network_desc;
  BV_TRY_AS(shared.runtime.Execute(&shared.module, network.graph_name, in, out), VQA_FAILED,
            "%s: Network execution failed, ret=%d\n");
  *quant = network.quantized ? nn_quant_params_t{network.scale, network.offset, network.out_type}
                             : nn_quant_params_t{0.0f, 0, NN_QUANT_TYPE_FLOAT32};
  return VQA_OK;
}
