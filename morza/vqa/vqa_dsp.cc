// The session's life, queries, controls and scratch.
#include "morza/vqa/vqa_dsp.h"

#include <new>

#include "morza/runtime/rollback.h"
#include "morza/vqa/vqa_ctx.h"

using vqa::CheckCall;
using vqa::Enter;
using vqa::kAnyState;

namespace {

// Forwards a query or control call to the algorithm after the common checks. The algorithm call is
// a template argument, so each public wrapper is one line, and `caller` makes the log name that
// wrapper rather than this helper.
template <auto kAlgoCall, class Record>
int PassToAlgo(const char* caller, vqa_ctx* ctx, Record* record) {
  if (int rc = CheckCall(caller, ctx, kAnyState, record)) return rc;
  return kAlgoCall(&ctx->algo_ctx, record);
}

// Sizes the buffer for the largest frame that may be decoded or copied. P010 stands for the linear
// formats because it takes the most bytes. Where there is a DMA, the frame must suit both it and
// the algorithm, hence the intersection; elsewhere the algorithm's limits count alone.
int GetWorstCaseAlgoInImageSize(vqa_ctx& ctx, uint32_t* size) {
  vqa_limits_t limits = bv::kNullLimits;
  vqa_algo_get_in_limits(&ctx.algo_ctx, IMAGE_FMT_P010, &limits);
  if (vqa_dma_supported()) {
    vqa_limits_t dma = bv::kNullLimits;
    vqa_dma_get_worst_case_limits(&ctx.dma, &dma);
    limits = bv::Intersection(limits, dma);
  }
  image_fmt_desc_t desc;
  BV_REQUIRE(bv::DescribeBudgetFrame(limits, limits.max_width, limits.max_height, &desc) == BV_OK,
             VQA_ERR_FMT_MISMATCH, "%s: Failed to get worst case format descriptor\n", __func__);
  *size = bv::WithAlignmentSlack(bv::FrameSize(desc), limits.addr_alignment);
  return VQA_OK;
}

// Takes over the buffers of `scratch_grp`, or destroys it.
int VQASetScratchCommon(vqa_ctx& ctx) {
  // Runs on each failing return until it is dismissed. Rollbacks run in reverse order of
  // declaration, so a failure to prepare first unmaps the buffers and then destroys the group that
  // describes them.
  bv::Rollback destroy([&] { buf_desc_grp_destroy(&ctx.scratch_grp); });
  buf_desc_grp_alloc_req_t reqs[VQA_NUM_SCRATCH_BUFS];
  BV_REQUIRE(vqa_get_scratch_req(&ctx, VQA_NUM_SCRATCH_BUFS, reqs) == VQA_OK, VQA_ERR_SCRATCH,
             "%s: Unable to get scratch buffer requirements\n", __func__);
  // Compares with the same requirements that vqa_get_scratch_req gives a caller, so buffers
  // allocated to those sizes pass.
  if (!bv::CheckScratchSizes(__func__, ctx.scratch_grp, reqs)) return VQA_ERR_SCRATCH;
  BV_TRY_AS(buf_desc_grp_map(&ctx.scratch_grp), VQA_ERR_SCRATCH,
            "%s: Unable to map scratch group, ret: %d\n");
  bv::Rollback unmap([&] { buf_desc_grp_unmap(&ctx.scratch_grp); });
  BV_TRY_AS(vqa_algo_prepare(&ctx.algo_ctx), VQA_ERR_SCRATCH,
            "%s: Unable to prepare the algo context, ret: %d\n");
  unmap.Dismiss();
  destroy.Dismiss();
  ctx.state = VQA_STATE_SCRATCH_SET;
  return VQA_OK;
}

int SetScratch(const char* caller, vqa_ctx& ctx, const buf_desc_grp_t& lent, uint32_t first) {
  // The lent group must hold all the buffers from `first` on: with `first` = 2 it needs at least 5
  // descriptors.
  BV_REQUIRE(bv::HasBuffers(lent, first, VQA_NUM_SCRATCH_BUFS), VQA_ERR_SCRATCH,
             "%s: Scratch buffer descriptor group too small\n", caller);
  // From here the session has its own group, and VQASetScratchCommon destroys it on failure, so no
  // rollback is needed here.
  const int rc = buf_desc_grp_init(&ctx.scratch_grp, lent.descs + first, VQA_NUM_SCRATCH_BUFS);
  BV_REQUIRE(rc == BV_OK, VQA_ERR_NO_MEMORY,
             "%s: Unable to create buffer descriptor group, ret: %d\n", caller, rc);
  return VQASetScratchCommon(ctx);
}

}  // namespace

uint32_t vqa_get_ctx_size() { return sizeof(vqa_ctx); }

bool vqa_query_mosa_supported() { return vqa_dma_supported(); }

int vqa_init(vqa_ctx** out, void* memory) {
  vqa::TraceEntry(__func__);
  if (CheckArgNotNull(out)) return VQA_ERR_NULL_ARG;
  *out = nullptr;
  // Stays null when the caller lends the memory, so that the rollback never frees a block that
  // isn't the session's.
  void* heap_block = memory ? nullptr : bv::HeapAlloc(sizeof(vqa_ctx));
  BV_REQUIRE(memory || heap_block, VQA_ERR_NO_MEMORY, "%s: Unable to allocate context\n", __func__);
  bv::Rollback free_block([&] { bv::HeapFree(heap_block); });
  // Members that are not named start out empty, so `dma` is a null slot. It stays so where the DMA
  // is unsupported, and vqa_term can still pass it to vqa_dma_destroy.
  auto* ctx = new (memory ? memory : heap_block) vqa_ctx{.owned = !memory};

  BV_TRY_RET(vqa_algo_init(&ctx->algo_ctx), "%s: Failed to initialize algo ctx, ret: %d\n");
  bv::Rollback destroy_algo([&] { vqa_algo_destroy(&ctx->algo_ctx); });
  if (vqa_dma_supported()) {
    // The last step that can fail, so only the algorithm and the block need a rollback.
    BV_TRY_RET(vqa_dma_init(&ctx->dma), "%s: Failed to initialize DMA ctx, ret: %d\n");
  }
  destroy_algo.Dismiss();
  free_block.Dismiss();
  ctx->state = VQA_STATE_INIT;
  *out = ctx;
  return VQA_OK;
}

// Accepts an opened session as well. The DMA and the algorithm go first because they work in the
// scratch buffers; only then is the group that maps them destroyed. The state is cleared for a
// context in the caller's memory, which outlives this call.
int vqa_term(vqa_ctx* ctx) {
  if (int rc = Enter(__func__, ctx, kAnyState)) return rc;
  vqa_dma_destroy(&ctx->dma);
  vqa_algo_destroy(&ctx->algo_ctx);
  buf_desc_grp_destroy(&ctx->scratch_grp);
  ctx->state = VQA_STATE_NULL;
  if (ctx->owned) bv::HeapFree(ctx);
  return VQA_OK;
}

void vqa_get_in_limits(vqa_ctx* ctx, image_fmt_t fmt, vqa_limits_t* out) {
  // A failed check leaves `*out` as it was.
  if (CheckCall(__func__, ctx, kAnyState, out)) return;
  vqa_limits_t algo = bv::kNullLimits;
  // A compressed format is asked about as the linear format that it decodes to, since that is what
  // the algorithm reads.
  vqa_algo_get_in_limits(&ctx->algo_ctx, bv::dma::LinearTwin(fmt), &algo);
  if (bv::IsCompressed(fmt)) {
    vqa_limits_t dma;
    // Always fills the record, so it needs no preset. The relaxed form drops the alignments of
    // width, height and stride.
    vqa_dma_get_limits(&ctx->dma, fmt, /*relaxed=*/true, &dma);
    *out = bv::CompressedClientLimits(algo, dma);
  } else {
    *out = bv::LinearClientLimits(algo);
  }
}

bool vqa_query_in_fmt_supported(vqa_ctx* ctx, image_fmt_t fmt) {
  if (CheckCall(__func__, ctx, kAnyState)) return false;
  // A compressed format has to pass twice: the DMA must decode it, and the algorithm must take the
  // result.
  if (bv::IsCompressed(fmt) && !vqa_dma_query_fmt_supported(&ctx->dma, fmt)) return false;
  return vqa_algo_query_fmt_supported(&ctx->algo_ctx, bv::dma::LinearTwin(fmt));
}

bool vqa_query_open_params_supported(vqa_ctx* ctx, const vqa_open_params_t* params) {
  if (CheckCall(__func__, ctx, kAnyState, params)) return false;
  const vqa_algo_open_params_t linear = vqa::LinearStream(*params);
  // The first part tests the stream as the client delivers it, the second its linear twin,
  // including whether the algorithm's scratch holds it.
  return vqa::SupportsOpenParams(__func__, ctx, *params, vqa_query_in_fmt_supported,
                                 vqa_get_in_limits) &&
         vqa_algo_query_open_params_supported(&ctx->algo_ctx, &linear);
}

int vqa_get_default_ctrls_desc(vqa_ctx* ctx, vqa_ctrls_desc_t* out) {
  return PassToAlgo<vqa_algo_get_default_ctrls_desc>(__func__, ctx, out);
}

int vqa_get_default_ctrls(vqa_ctx* ctx, vqa_ctrls_t* out) {
  return PassToAlgo<vqa_algo_get_default_ctrls>(__func__, ctx, out);
}

int vqa_ctrls_get_limits(vqa_ctx* ctx, vqa_ctrls_limits_t* out) {
  return PassToAlgo<vqa_algo_ctrls_get_limits>(__func__, ctx, out);
}

int vqa_get_ctrls_desc(vqa_ctx* ctx, vqa_ctrls_desc_t* out) {
  return PassToAlgo<vqa_algo_get_ctrls_desc>(__func__, ctx, out);
}

int vqa_get_ctrls(vqa_ctx* ctx, vqa_ctrls_t* out) {
  return PassToAlgo<vqa_algo_get_ctrls>(__func__, ctx, out);
}

int vqa_set_ctrls(vqa_ctx* ctx, const vqa_ctrls_t* ctrls) {
  return PassToAlgo<vqa_algo_set_ctrls>(__func__, ctx, ctrls);
}

uint32_t vqa_get_num_scratch_req(vqa_ctx* ctx) {
  return CheckCall(__func__, ctx, kAnyState) == VQA_OK ? uint32_t{VQA_NUM_SCRATCH_BUFS} : 0;
}

// Fills the first VQA_NUM_SCRATCH_BUFS entries by their index and leaves any further ones alone.
// The DMA's share is asked for even if the stream turns out to be linear, because no stream is
// known yet.
int vqa_get_scratch_req(vqa_ctx* ctx, uint32_t capacity, buf_desc_grp_alloc_req_t* reqs) {
  if (int rc = CheckCall(__func__, ctx, kAnyState, reqs)) return rc;
  BV_REQUIRE(capacity >= VQA_NUM_SCRATCH_BUFS, VQA_FAILED, "%s: Requirement array too small\n",
             __func__);
  BV_TRY_RET(vqa_algo_get_scratch_size(&ctx->algo_ctx, &reqs[VQA_SCRATCH_ALGO].size),
             "%s: Failed to get algo scratch size, ret: %d\n");
  BV_TRY_RET(GetWorstCaseAlgoInImageSize(*ctx, &reqs[VQA_SCRATCH_ALGO_IN_IMAGE].size),
             "%s: Failed to get worst case image size, ret: %d\n");
  return vqa_dma_get_scratch_size(&ctx->dma, &reqs[VQA_SCRATCH_DMA].size);
}

int vqa_set_scratch_from_buf_desc_grp(vqa_ctx* ctx, const buf_desc_grp_t* grp, uint32_t first) {
  // Demands VQA_STATE_INIT, so a second set without an unset between them is refused and can't
  // overwrite a group in use.
  if (int rc = Enter(__func__, ctx, VQA_STATE_INIT, grp)) return rc;
  return SetScratch(__func__, *ctx, *grp, first);
}

int vqa_set_scratch_from_buf_desc_arr(vqa_ctx* ctx, uint32_t count, const buf_desc_t* descs) {
  if (int rc = Enter(__func__, ctx, VQA_STATE_INIT, descs)) return rc;
  // The group's field isn't const, hence the cast. The temporary group is passed on by const
  // reference and only serves to find the descriptors.
  return SetScratch(__func__, *ctx, {const_cast<buf_desc_t*>(descs), count}, 0);
}

int vqa_unset_scratch(vqa_ctx* ctx) {
  // An opened session is refused here, so the buffers can't be unmapped under the algorithm or the
  // DMA; it must be closed first.
  if (int rc = Enter(__func__, ctx, VQA_STATE_SCRATCH_SET)) return rc;
  BV_TRY_AS(buf_desc_grp_unmap(&ctx->scratch_grp), VQA_FAILED,
            "%s: Unable to unmap scratch group, ret: %d\n");
  BV_TRY_AS(vqa_algo_unprepare(&ctx->algo_ctx), VQA_FAILED,
            "%s: Unable to unprepare algo context, ret: %d\n");
  buf_desc_grp_destroy(&ctx->scratch_grp);
  ctx->state = VQA_STATE_INIT;
  return VQA_OK;
}
