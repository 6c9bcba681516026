// The quality assessment of one 1920 × 1080 frame, and the two kernels that read all of it.
#include <vector>

#include "bench/measure.h"
#include "morza/vqa/preproc/vqa_algo_preproc_hpf.h"
#include "morza/vqa/preproc/vqa_algo_preproc_patch_norm.h"
#include "morza/vqa/vqa_dsp.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The descriptor only points into the plane, which must therefore outlive it.
buf_desc_t DescOf(const bench::Plane& plane) {
  return {BUF_DESC_NO_FD, plane.data(), static_cast<uint32_t>(plane.bytes())};
}

// The session, its scratch and the frame are set up once, outside the measured callable, so the
// timing covers vqa_process alone.
void VqaFrame(benchmark::State& state, image_fmt_t fmt, uint32_t search_step, double limit) {
  vqa_ctx* ctx = nullptr;
  if (vqa_init(&ctx, nullptr) != VQA_OK) bench::Fail("No session.");
  vqa_ctrls_t ctrls;
  vqa_get_ctrls(ctx, &ctrls);
  // The controls were read back first, so all but the two search steps keep the session's values.
  ctrls.preproc.patch.search_stride = ctrls.preproc.patch.search_scanline = search_step;
  vqa_set_ctrls(ctx, &ctrls);

  buf_desc_grp_alloc_req_t reqs[VQA_NUM_SCRATCH_BUFS];
  vqa_get_scratch_req(ctx, VQA_NUM_SCRATCH_BUFS, reqs);
  std::vector<bench::Plane> scratch;
  std::vector<buf_desc_t> descs;
  // Each requirement gets a plane of one row, `req.size` long, and the descriptors keep the order
  // of the requirements. The planes are locals, so they last until after vqa_term.
  for (const auto& req : reqs) descs.push_back(DescOf(scratch.emplace_back(req.size, 1)));
  vqa_set_scratch_from_buf_desc_arr(ctx, descs.size(), descs.data());
  const vqa_open_params_t params = {fmt, kWidth, kHeight};
  vqa_open(ctx, &params);  // If a step so far has failed, so does the frame.

  image_fmt_desc_t desc;
  image_fmt_get_desc_tp_(fmt, kWidth, kHeight, &desc);
  // The tight planes take 1920 × 1080 + 1920 × 540 = 3,110,400 bytes for NV12, and twice that for
  // P010.
  const bench::Plane samples(bv::FrameSize(desc), 1);
  const buf_desc_t buffer = DescOf(samples);
  image_t frame;
  image_init(&frame, &desc, &buffer);
  vqa_algo_postproc_output_t out;
  bench::Measure(state, bench::kUhdPlaneBytes, limit,
                 [&] { return vqa_process(ctx, &frame, &out); });
  vqa_term(ctx);
}

// These two run on the calling thread.
void VqaHighPass(benchmark::State& state, uint32_t mode) {
  const bench::Plane in(kWidth, kHeight), out(kWidth, kHeight);
  image_plane_desc_t desc;
  bench::Measure(state, in.bytes(), bench::kNoLimit, [&] {
    return vqa_algo_preproc_hpf(kWidth, kHeight, kWidth, &vqa_algo_preproc::kDefaultCtrls.filter,
                                &vqa_algo_preproc::kWholeFrame, in.data(), nullptr, mode,
                                out.data(), &desc);
  });
}

void VqaPatchSearch(benchmark::State& state, uint32_t mode) {
  const bench::Plane in(kWidth, kHeight), scratch(kWidth, kHeight + 2);
  vqa_algo_preproc_patch_t best;
  bench::Measure(state, in.bytes(), bench::kNoLimit, [&] {
    return vqa_algo_preproc_patch_norm_max_patch(
        kWidth, kHeight, kWidth, &vqa_algo_preproc::kDefaultCtrls.patch, in.data(), scratch.data(),
        scratch.bytes(), nullptr, mode, &best);
  });
}

// clang-format off
BENCHMARK_CAPTURE(VqaFrame, 1080p_nv12, IMAGE_FMT_NV12, 128, 6);
// The step is 32 times finer in both directions, so there are roughly 32 × 32 = 1024 times as many
// positions to search as with 128.
BENCHMARK_CAPTURE(VqaFrame, 1080p_nv12_step4, IMAGE_FMT_NV12, 4, bench::kNoLimit);
// The step is that of the first capture, so the difference between the two comes from the 16-bit
// samples.
BENCHMARK_CAPTURE(VqaFrame, 1080p_p010, IMAGE_FMT_P010, 128, bench::kNoLimit);
BENCHMARK_CAPTURE(VqaHighPass, 1080p/vector, VQA_PROCESS_MODE_BWE);
// Differs from the capture above only in the mode, so the two times compare the kernel's two
// implementations on equal work.
BENCHMARK_CAPTURE(VqaHighPass, 1080p/twin, VQA_PROCESS_MODE_REF);
BENCHMARK_CAPTURE(VqaPatchSearch, 1080p/vector, VQA_PROCESS_MODE_BWE);
BENCHMARK_CAPTURE(VqaPatchSearch, 1080p/twin, VQA_PROCESS_MODE_REF);
// clang-format on

}  // namespace
