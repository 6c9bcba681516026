// A whole frame through a super-resolution session, and where its time goes.
#include <chrono>
#include <map>
#include <string>

#include "bench/measure.h"
#include "morza/image/format_builders.h"
#include "morza/runtime/log.h"
#include "morza/super_res/super_res_dsp.h"
#include "platform/os/control.h"

namespace {

constexpr double kLimit = 20;

class Nv12Frame {
 public:
  // Luma rows come first, then half as many of chroma: 1080 + 540 = 1620. The descriptor takes the
  // plane's own stride, so padded rows are addressed correctly.
  Nv12Frame(uint32_t width, uint32_t height) : memory_(width, height * 3 / 2) {
    image_fmt_desc_t desc = {};
    image_fmt_nv12_get_desc(width, height, memory_.desc()->stride, height, &desc);
    const buf_desc_t buf = {BUF_DESC_NO_FD, memory_.data(),
                            image_fmt_desc_get_total_plane_size(&desc)};
    image_init(&image, &desc, &buf);
  }

  image_t image = {};

 private:
  bench::Plane memory_;
};

// A session that is open from 1920 × 1080 to twice that. A failure shows in the first frame.
class Session {
 public:
  // The order matters: the context states its scratch needs, gets the memory, and only then opens
  // the stream. The controls start from the defaults, so that only the quality differs.
  explicit Session(uint32_t quality) {
    super_res_init(&ctx_, 0, nullptr);
    buf_desc_grp_alloc_req_t reqs[SUPER_RES_NUM_SCRATCH_BUFS] = {};
    super_res_get_scratch_req(ctx_, reqs, std::size(reqs));
    buf_desc_grp_heap_aligned_alloc_init(&scratch_, bv::kPageBytes, reqs, std::size(reqs));
    super_res_set_scratch_from_buf_desc_grp(ctx_, &scratch_, 0);
    const super_res_open_params_t stream = {.in = {IMAGE_FMT_NV12, 1920, 1080},
                                            .out = {IMAGE_FMT_NV12, 3840, 2160}};
    super_res_open(ctx_, &stream);
    super_res_ctrls_t ctrls = {};
    super_res_get_default_ctrls(ctx_, &ctrls);
    ctrls.nn.quality = quality;
    super_res_set_ctrls(ctx_, &ctrls);
  }

  // Undoes the constructor in reverse. The scratch is freed last, as the context holds it until it
  // is unset.
  ~Session() {
    super_res_close(ctx_);
    super_res_unset_scratch(ctx_);
    super_res_term(ctx_);
    buf_desc_grp_heap_alloc_destroy(&scratch_);
  }

  int Process() { return super_res_process(ctx_, &in_.image, &out_.image, 0); }

 private:
  super_res_ctx_impl* ctx_ = nullptr;
  buf_desc_grp_t scratch_ = {};
  Nv12Frame in_{1920, 1080}, out_{3840, 2160};
};

// Each step of the algorithm traces its name as it starts, and lasts until the next trace from
// that file.
void ReportShares(benchmark::State& state, Session& session) {
  using Clock = std::chrono::steady_clock;
  std::map<std::string, Clock::duration> spent;
  std::string step;
  Clock::time_point since;
  // The sink refers to locals of this function, so it must be removed before they go out of scope.
  standin::SetPrintSink([&](const standin::Message& message) {
    if (!message.file.ends_with("super_res_algo_process.cc")) return;
    // Charges the time since the last trace to the step that was running; there is none at first.
    if (!step.empty()) spent[step] += Clock::now() - since;
    // A trace with a colon is not a step's name. It ends the current step, and the time up to the
    // next name is charged to no one.
    const bool is_name = message.text.find(':') == std::string::npos;
    step = is_name ? message.text.substr(0, message.text.find('\n')) : "";
    since = Clock::now();
  });
  const uint32_t mask = bv_log_get_mask();
  bv_log_set_mask(mask | BV_LOG_MASK_TRACE);
  const Clock::time_point start = Clock::now();
  // These frames come on top of the measured ones, so tracing does not slow the reported figures.
  for (int frame = 0; frame < 20; ++frame) session.Process();
  const Clock::duration total = Clock::now() - start;
  // The old mask comes back, so that later benchmarks run without the added tracing.
  bv_log_set_mask(mask);
  standin::SetPrintSink(nullptr);

  std::string label;
  // Dividing durations gives a whole number, rounded down: 3 ms of 40 ms shows as 7%. The shares
  // can therefore add up to less than 100.
  for (const auto& [name, time] : spent)
    label += name + " " + std::to_string(100 * time / total) + "% ";
  state.SetLabel(label);
}

void WholeFrame(benchmark::State& state, uint32_t quality) {
  // Opened before Measure, so the set-up is not in the timings.
  Session session(quality);
  bench::Measure(state, bench::kUhdPlaneBytes, kLimit, [&] { return session.Process(); });
  ReportShares(state, session);
}

// Wall-clock time also covers work done on other threads, which the CPU time of the calling thread
// would miss.
BENCHMARK_CAPTURE(WholeFrame, plain, 1)->Name("SuperRes/nv12_1080p_by2/quality1")->UseRealTime();
BENCHMARK_CAPTURE(WholeFrame, smoothed, 3)->Name("SuperRes/nv12_1080p_by2/quality3")->UseRealTime();

}  // namespace
