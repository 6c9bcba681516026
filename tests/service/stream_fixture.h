// A host for tests: one stream whose entry points can be called one by one, in any order.
#pragma once

#include <deque>
#include <vector>

#include "morza/service/telvo_svc_morza.h"
#include "platform/host/frame.h"
#include "platform/host/mosa_codec.h"
#include "tests/support/fixtures.h"

namespace test {

using host::Size;

// An NV12 frame without padding.
using Pixels = std::vector<uint8_t>;
using Clip = std::vector<Pixels>;

// Frames of noise, all different.
Clip NoiseClip(Size size, uint32_t frames);

// The positions at which two clips differ, so that a failure does not print every sample.
std::vector<size_t> Differences(const Clip& a, const Clip& b);
#define EXPECT_SAME_CLIP(a, b) EXPECT_EQ(::test::Differences(a, b), std::vector<size_t>())

enum class Layout { kLinear, kMosa };

enum Tunable : uint32_t { kL1Threshold, kGanThreshold, kConsecutiveFrames, kEvalFramerate };

class Stream {
 public:
  // Prepares every buffer, so that the calls below reach the stand-ins only through the library.
  Stream(const Clip& clip, Size in_size, Size out_size, Layout layout = Layout::kLinear);
  Stream(const Stream&) = delete;
  ~Stream();

  telvo_status_t Init();
  telvo_status_t SetScratch();
  telvo_status_t Open() { return telvo_svc_open_morza(ctx, 0, &in_port, &out_port); }
  telvo_status_t Sleep(bool enter) { return telvo_svc_lpm_morza(ctx, enter); }
  telvo_status_t Tune(Tunable id, uint32_t value);
  telvo_status_t Close() { return telvo_svc_close_morza(ctx); }
  telvo_status_t UnsetScratch() { return telvo_svc_unset_scratch_bufs_morza(ctx); }
  telvo_status_t Deinit() { return telvo_svc_deinit_morza(std::exchange(ctx, nullptr)); }

  // Fills the sets for call k: frame k, and frame k + 1 if there is one.
  void Load(size_t k);
  telvo_status_t Process();
  Pixels Output();

  // These expect success. The first goes from init to open, the others through calls of the clip.
  void Start();
  Pixels Step(size_t k);
  Clip Run(size_t first = 0);
  void SetMode(uint32_t mode, uint32_t level) { ctrl = {true, mode, level}; }

  // The arguments, for tests to read and to spoil.
  telvo_svc_morza_ctx_t* ctx = nullptr;
  std::vector<telvo_scratch_buf_t> scratch;
  telvo_port_params_t in_port, out_port;
  telvo_proc_ctrl_t ctrl = {true, TELVO_MODE_MANUAL, 10};
  telvo_proc_state_t state = {};
  telvo_buf_t in_bufs[2] = {}, out_bufs[TELVO_MAX_BUFS_PER_SET + 1] = {};
  telvo_buf_set_t in = {}, out = {};
  telvo_proc_report_t report = {};

 private:
  telvo_buf_t Lend(const host::Frame& frame, const telvo_port_params_t& port);

  const Layout layout_;
  host::MosaCodec codec_;
  std::deque<host::Frame> in_frames_;
  host::Frame out_frame_;
  std::deque<host::Memory> compressed_;
  std::deque<Buffer> scratch_buffers_;
  std::vector<telvo_buf_t> lent_in_;
  telvo_buf_t lent_out_;
};

}  // namespace test
