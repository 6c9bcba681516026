/*
 * Turns the one number that the network yields for a frame into a smoothed quality score. Each
 * process call dequantizes the number, stretches it to a PSNR range and adds it, with the frame's
 * patch norm, to a window. A full window is averaged and blended into two running values, and the
 * score is the smoothed PSNR plus a correction looked up from the smoothed norm. The running
 * values live in the context, and open and reset clear them. The controls refer to their two
 * tables by pointer: the static defaults at first, later those that set_ctrls installs and destroy
 * releases.
 */
#include "morza/vqa/postproc/vqa_algo_postproc.h"

#include <cstring>

using vqa::Enter;
using vqa::InRange;

namespace {

// The states are bits, so one mask can admit several. Close and process pass the opened bit alone.
constexpr uint32_t kValidStates = VQA_STATE_INIT | VQA_STATE_OPENED;
constexpr uint32_t kScratchSize = 0;
// The limits below admit no other length, which lets the code walk and copy tables by this
// constant.
constexpr uint32_t kTableLength = 32;

// The adjustment is about √x − 3, at evenly spaced norms x.
constexpr double kDefaultTableX[kTableLength] = {
    0.000000,  0.806452,  1.612903,  2.419355,  3.225806,  4.032258,  4.838709,  5.645161,
    6.451612,  7.258064,  8.064516,  8.870968,  9.677419,  10.483871, 11.290322, 12.096774,
    12.903225, 13.709678, 14.516129, 15.322581, 16.129032, 16.935484, 17.741936, 18.548388,
    19.354837, 20.161291, 20.967741, 21.774193, 22.580645, 23.387096, 24.193548, 25.000000,
};
// Runs from √0 − 3 = −3 to √25 − 3 = 2 and changes sign at a norm of about 9. A higher norm thus
// raises the score.
constexpr double kDefaultTableY[kTableLength] = {
    -3.000000, -2.101974, -1.729999, -1.444573, -1.203947, -0.991952, -0.800293, -0.624045,
    -0.459998, -0.305921, -0.160191, -0.021583, 0.110855,  0.237880,  0.360107,  0.478042,
    0.592106,  0.702658,  0.810004,  0.914407,  1.016097,  1.115274,  1.212118,  1.306784,
    1.399413,  1.490133,  1.579055,  1.666283,  1.751910,  1.836021,  1.918694,  2.000000,
};

// A copy of this record shares the two static tables, so whoever gets one must neither write to
// them nor free them.
constexpr vqa_algo_postproc_ctrls_t kDefaultCtrls = {
    .temporal_filter = {.ewma_alpha = 0.5, .n_consecutive_frames = 3},
    .psnr_adjustment = {.table_x_values = kDefaultTableX,
                        .table_x_len = kTableLength,
                        .table_y_values = kDefaultTableY,
                        .table_y_len = kTableLength,
                        .interp_type = VQA_INTERP_TYPE_LINEAR,
                        .unnormalize_min = 25.0,
                        .unnormalize_max = 50.0}};

// Both bounds are inclusive, so equal ones pin a value, as they do for the lengths. The
// interpolation range works only while LINEAR is numbered before NONE.
constexpr vqa_algo_postproc_ctrls_limits_t kCtrlsLimits = {
    .temporal_filter = {.ewma_alpha = {0.0, 1.0}, .n_consecutive_frames = {1, 10}},
    .psnr_adjustment = {.table_x_values = {0.0, 25.0},
                        .table_x_len = {kTableLength, kTableLength},
                        .table_y_values = {-5.0, 5.0},
                        .table_y_len = {kTableLength, kTableLength},
                        .interp_type = {VQA_INTERP_TYPE_LINEAR, VQA_INTERP_TYPE_NONE},
                        .unnormalize_min = {1.0, 100.0},
                        .unnormalize_max = {1.0, 100.0}}};

// Reads exactly 32 entries from each table, so the lengths must have been checked before.
bool TablesInRange(const vqa_algo_postproc_adjustment_ctrls_t& adjustment) {
  const auto& limits = kCtrlsLimits.psnr_adjustment;
  for (uint32_t i = 0; i < kTableLength; ++i) {
    if (!InRange("ctrls.psnr_adjustment.table_x_values[i]", adjustment.table_x_values[i],
                 limits.table_x_values) ||
        !InRange("ctrls.psnr_adjustment.table_y_values[i]", adjustment.table_y_values[i],
                 limits.table_y_values)) {
      return false;
    }
  }
  return true;
}

// Works from what is needed to read the tables towards their contents: pointers, equal lengths,
// then ranges. Since the lengths are equal, testing that of x covers y as well.
int ValidateCtrls(const vqa_algo_postproc_ctrls_t& ctrls) {
  const vqa_algo_postproc_adjustment_ctrls_t& adjustment = ctrls.psnr_adjustment;
  if (CheckArgNotNull(adjustment.table_x_values, adjustment.table_y_values)) {
    return VQA_ERR_NULL_ARG;
  }
  BV_REQUIRE(
      adjustment.table_x_len == adjustment.table_y_len, VQA_ERR_CTRL_RANGE,
      "%s: psnr adjustment table x and table y must have same length! (now it's %lu and %lu)\n",
      __func__, adjustment.table_x_len, adjustment.table_y_len);
  // The order matters: && stops at the first failure, so TablesInRange does not run for a table of
  // another length.
  const bool in_range =
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, temporal_filter.ewma_alpha) &&
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, temporal_filter.n_consecutive_frames) &&
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, psnr_adjustment.table_x_len) &&
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, psnr_adjustment.interp_type) &&
      TablesInRange(adjustment) &&
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, psnr_adjustment.unnormalize_min) &&
      VQA_CTRL_IN_RANGE(ctrls, kCtrlsLimits, psnr_adjustment.unnormalize_max);
  return in_range ? VQA_OK : VQA_ERR_CTRL_RANGE;
}

// The type is tested first, so that ElementBytes is not asked about an unknown one. The division
// rounds down: for a 4-byte type a plane of 3 bytes gives 0 and one of 8 gives 2, and both are
// refused.
bool HoldsOneElement(const image_tensor_t& tensor, nn_quant_type_t type) {
  image_plane_desc_t plane;
  image_tensor_desc_get_plane_desc(&tensor.desc, &plane);
  return type <= NN_QUANT_TYPE_FLOAT32 && bv::PlaneSize(plane) / bv::ElementBytes(type) == 1;
}

// Copies the bytes instead of casting the pointer, so the element needs no particular alignment
// and no aliasing rule is broken.
template <class T>
T Load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

// In single precision, as the network's own arithmetic is. The integer sums wrap.
float Dequantize(const void* element, const nn_quant_params_t& quant) {
  const auto offset = static_cast<uint32_t>(quant.offset);
  const auto scaled = [&](auto sum) { return static_cast<float>(sum) * quant.scale; };
  switch (quant.type) {
    case NN_QUANT_TYPE_UINT8:
      return scaled(static_cast<int32_t>(Load<uint8_t>(element) + offset));
    case NN_QUANT_TYPE_UINT16:
      return scaled(static_cast<int32_t>(Load<uint16_t>(element) + offset));
    case NN_QUANT_TYPE_UINT32:
      // Not turned into a signed value, so a sum above 2³¹ − 1 stays positive.
      return scaled(Load<uint32_t>(element) + offset);
    default:
      // Floats are taken as they are. The scale of 0 that goes with a network that is not
      // quantized is therefore not applied.
      return Load<float>(element);
  }
}

// `alpha` is the weight of the old state, not of the new average. With state 40, average 44 and
// alpha 0.25 the result is 0.75 × 44 + 0.25 × 40 = 43. At 0 only the newest window counts, and at
// 1 the first one stays for good.
double EwmaUpdate(double state, double average, double alpha) {
  return (1 - alpha) * average + alpha * state;
}

// The smoothed values change only when a window fills. With a length of 3, PSNRs of 30, 33 and 36
// give 33 at the third frame, which becomes the start value as it is. If the next window averages
// 37, an alpha of 0.5 moves it to 35.
void AddFrame(vqa_algo_postproc_filter_state_t& filter,
              const vqa_algo_postproc_filter_ctrls_t& ctrls, double psnr, double norm) {
  filter.psnr_sum += psnr;
  filter.norm_sum += norm;
  // The count can pass the length, which may be lowered inside a window.
  if (++filter.window_count < ctrls.n_consecutive_frames) return;

  const auto smooth = [&](double state, double sum) {
    // Divides by the frames really summed and not by the length set. If the length drops from 10
    // to 3 after five frames, the next frame closes the window with six, and the sum covers all
    // six.
    const double average = sum / filter.window_count;
    return filter.seeded ? EwmaUpdate(state, average, ctrls.ewma_alpha) : average;
  };
  // The new state is built in full before it is assigned, so `smooth` still sees the old sums and
  // the old `seeded`. The members not named here go back to their initial values, which starts the
  // next window.
  filter = {.seeded = true,
            .smoothed_psnr = smooth(filter.smoothed_psnr, filter.psnr_sum),
            .smoothed_norm = smooth(filter.smoothed_norm, filter.norm_sum)};
}

// Linear between the points of the table, and level beyond its ends.
double Adjustment(const vqa_algo_postproc_adjustment_ctrls_t& ctrls, double norm) {
  // Without interpolation the score is the smoothed PSNR alone.
  if (ctrls.interp_type != VQA_INTERP_TYPE_LINEAR) return 0;
  const double* x = ctrls.table_x_values;
  const double* y = ctrls.table_y_values;
  const uint32_t last = ctrls.table_x_len - 1;
  if (norm < x[0]) return y[0];
  if (norm > x[last]) return y[last];
  for (uint32_t i = 0; i <= last; ++i) {
    if (norm == x[i]) return y[i];
    if (i > 0 && x[i - 1] < norm && norm < x[i]) {
      // With the default tables a norm of 10 lies 0.4 of the way from 9.677419 to 10.483871, so
      // the result is 0.110855 + 0.4 × 0.127025 ≈ 0.1617.
      return y[i - 1] + (norm - x[i - 1]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    }
  }
  return 0;  // The norm is not a number.
}

}  // namespace

// For a context without tables of its own: the assignment drops the pointers it held and releases
// nothing.
int vqa_algo_postproc_init(vqa_algo_postproc_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  if (CheckArgNotNull(ctx)) return VQA_ERR_NULL_ARG;
  *ctx = {.state = VQA_STATE_INIT, .ctrls = kDefaultCtrls};
  return VQA_OK;
}

void vqa_algo_postproc_destroy(vqa_algo_postproc_ctx_t* ctx) {
  if (vqa::CheckCall(__func__, ctx, kValidStates)) return;
  if (ctx->state == VQA_STATE_OPENED && vqa_algo_postproc_close(ctx) != VQA_OK) {
    BV_LOG_ERROR("%s: Failed to close VQA postproc session\n", __func__);
  }
  // The default is passed along so that the static table can be told from one that set_ctrls
  // installed.
  vqa::ReleaseArrayCtrl(ctx->ctrls.psnr_adjustment.table_x_values, kDefaultTableX);
  vqa::ReleaseArrayCtrl(ctx->ctrls.psnr_adjustment.table_y_values, kDefaultTableY);
  ctx->state = VQA_STATE_NULL;
}

// Nothing in the parameters is looked at, so in a valid state any that are not null are supported.
bool vqa_algo_postproc_query_open_params_supported(const vqa_algo_postproc_ctx_t* ctx,
                                                   const vqa_algo_postproc_open_params_t* params) {
  return vqa::CheckCall(__func__, ctx, kValidStates, params) == VQA_OK;
}

// Tells the caller how many entries to provide for each table.
int vqa_algo_postproc_get_default_ctrls_desc(const vqa_algo_postproc_ctx_t* ctx,
                                             vqa_algo_postproc_ctrls_desc_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = {kTableLength, kTableLength};
  return VQA_OK;
}

int vqa_algo_postproc_get_default_ctrls(const vqa_algo_postproc_ctx_t* ctx,
                                        vqa_algo_postproc_ctrls_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = kDefaultCtrls;
  return VQA_OK;
}

int vqa_algo_postproc_ctrls_get_limits(const vqa_algo_postproc_ctx_t* ctx,
                                       vqa_algo_postproc_ctrls_limits_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = kCtrlsLimits;
  return VQA_OK;
}

int vqa_algo_postproc_get_ctrls_desc(const vqa_algo_postproc_ctx_t* ctx,
                                     vqa_algo_postproc_ctrls_desc_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = {ctx->ctrls.psnr_adjustment.table_x_len, ctx->ctrls.psnr_adjustment.table_y_len};
  return VQA_OK;
}

// The tables are not copied: the pointers in `out` are the context's own, and must not be used
// after it is destroyed.
int vqa_algo_postproc_get_ctrls(const vqa_algo_postproc_ctx_t* ctx,
                                vqa_algo_postproc_ctrls_t* out) {
  if (int rc = Enter(__func__, ctx, kValidStates, out)) return rc;
  *out = ctx->ctrls;
  return VQA_OK;
}

int vqa_algo_postproc_set_ctrls(vqa_algo_postproc_ctx_t* ctx,
                                const vqa_algo_postproc_ctrls_t* ctrls) {
  if (int rc = Enter(__func__, ctx, kValidStates, ctrls)) return rc;
  // Comes before any change, so controls that are refused leave the old ones in force.
  if (int rc = ValidateCtrls(*ctrls)) return rc;

  // A working copy, since the caller's record is const and the table pointers that end up in the
  // context may have to differ from the caller's.
  vqa_algo_postproc_ctrls_t next = *ctrls;
  vqa_algo_postproc_adjustment_ctrls_t& held = ctx->ctrls.psnr_adjustment;
  const vqa::ArrayCtrl<double, kTableLength> tables[] = {
      {held.table_x_values, kDefaultTableX, next.psnr_adjustment.table_x_values,
       "postproc psnr adustment table x values"},
      {held.table_y_values, kDefaultTableY, next.psnr_adjustment.table_y_values,
       "postproc psnr adustment table y values"}};
  if (int rc = vqa::set_array_ctrl(tables)) return rc;
  // Only after both tables are in place. The filter is left alone, so new controls take effect at
  // the next frame, even in the middle of a window.
  ctx->ctrls = next;
  return VQA_OK;
}

int vqa_algo_postproc_get_scratch_size(const vqa_algo_postproc_ctx_t* ctx, uint32_t* size) {
  if (int rc = Enter(__func__, ctx, kValidStates, size)) return rc;
  *size = kScratchSize;
  return VQA_OK;
}

// Also accepted while opened, in which case it restarts the session with the new parameters.
int vqa_algo_postproc_open(vqa_algo_postproc_ctx_t* ctx,
                           const vqa_algo_postproc_open_params_t* params,
                           const vqa_scratch_mgr_t* scratch) {
  if (int rc = Enter(__func__, ctx, kValidStates, params, scratch)) return rc;
  ctx->open_params = *params;
  if (!vqa::HasScratch(__func__, scratch->cur, scratch->remaining, kScratchSize)) {
    return VQA_ERR_SCRATCH;
  }
  ctx->state = VQA_STATE_OPENED;
  // Keeps the averages of an earlier session out of this one.
  ctx->filter = {};
  return VQA_OK;
}

// Controls and tables are kept for the next open.
int vqa_algo_postproc_close(vqa_algo_postproc_ctx_t* ctx) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED)) return rc;
  ctx->state = VQA_STATE_INIT;
  return VQA_OK;
}

// Succeeds even for null or a context that is not opened, and then does nothing. Otherwise it
// drops the unfinished window along with the smoothed values, so the next full window is taken as
// it is, not blended.
int vqa_algo_postproc_reset(vqa_algo_postproc_ctx_t* ctx) {
  vqa::TraceEntry(__func__);
  if (ctx && ctx->state == VQA_STATE_OPENED) ctx->filter = {};
  return VQA_OK;
}

int vqa_algo_postproc_process(vqa_algo_postproc_ctx_t* ctx, const image_tensor_t* nn_output,
                              const nn_quant_params_t* quant, const double* patch_norm,
                              vqa_algo_postproc_output_t* out) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_OPENED, nn_output, quant, patch_norm, out)) return rc;
  // Must precede Dequantize, which reads as many bytes as the type has without looking at the
  // size.
  if (!HoldsOneElement(*nn_output, quant->type)) return VQA_ERR_FMT_MISMATCH;
  // These three keep the caller's pointers and not copies, so they are good only as long as the
  // caller's objects are.
  ctx->last_tensor = nn_output;
  ctx->last_patch_norm = patch_norm;
  ctx->last_output = out;

  const vqa_algo_postproc_adjustment_ctrls_t& ctrls = ctx->ctrls.psnr_adjustment;
  const float value = Dequantize(nn_output->buf.ptr, *quant);
  BV_LOG_TRACE("Dequantized postproc NN inputs [%lu/%lu]: %f", 1, 1, value);
  // Maps 0 to the minimum and 1 to the maximum: with the defaults 0.6 becomes 25 + 25 × 0.6 = 40.
  // Nothing is clamped, so 1.1 gives 52.5.
  const double psnr =
      ctrls.unnormalize_min + (ctrls.unnormalize_max - ctrls.unnormalize_min) * value;
  BV_LOG_TRACE("Unormalized postproc psnr input: %f", psnr);

  AddFrame(ctx->filter, ctx->ctrls.temporal_filter, psnr, *patch_norm);
  // Until the first window is full both smoothed values are 0, so with the default controls the
  // first two frames score 0 + (−3) = −3. Later the score repeats from frame to frame until
  // another window fills, unless the controls change.
  out->score =
      static_cast<float>(ctx->filter.smoothed_psnr + Adjustment(ctrls, ctx->filter.smoothed_norm));
  return VQA_OK;
}
