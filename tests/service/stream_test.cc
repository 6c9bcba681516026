// What a well-behaved host sees through the entry points.
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#include "morza/kernels/image_plane_upscale/image_plane_upscale_bilinear.h"
#include "morza/runtime/log.h"
#include "morza/service/context.h"
#include "platform/include/vqa_networks.h"
#include "platform/synthetic/picture.h"
#include "tests/service/stream_fixture.h"
#include "tests/support/kernel_harness.h"
#include "tests/support/library.h"

extern "C" uint32_t CountTunablesFromC();

namespace test {
namespace {

constexpr Size kSmall = {100, 36}, kSmallBy2 = {200, 72};
// The least that is assessed.
constexpr Size kAssessed = {256, 256}, kAssessedBy2 = {512, 512};

void AppendBilinear(const uint8_t* samples, PlaneShape from, PlaneShape to, Pixels& result) {
  const Plane in(from), out(to);
  for (uint32_t y = 0; y < from.height; ++y) {
    std::copy_n(samples + y * in.Row(y).size(), in.Row(y).size(), in.Row(y).data());
  }
  const upscale_pix_layout_t in_layout = {{in.data()}, 1, 8, from.bpp};
  const upscale_pix_layout_t out_layout = {{out.data()}, 1, 8, to.bpp};
  EXPECT_EQ(image_plane_upscale_bilinear_ref(in.desc(), &in_layout, out.desc(), &out_layout,
                                             nullptr, nullptr),
            BV_OK);
  for (const int sample : out.Samples()) result.push_back(sample);
}

Clip Bilinear(const Clip& clip, Size in, Size out) {
  Clip result;
  for (const Pixels& frame : clip) {
    Pixels& pixels = result.emplace_back();
    AppendBilinear(frame.data(), {in.width, in.height}, {out.width, out.height}, pixels);
    AppendBilinear(frame.data() + in.Area(), {in.width / 2, in.height / 2, 2},
                   {out.width / 2, out.height / 2, 2}, pixels);
  }
  return result;
}

Clip Upscale(const Clip& clip, Size in, Size out, Layout layout, uint32_t mode, uint32_t level) {
  Stream stream(clip, in, out, layout);
  stream.Start();
  stream.SetMode(mode, level);
  return stream.Run();
}

TEST(Service, PassthroughIsTheBilinearUpscaleInEveryByte) {
  const Clip clip = NoiseClip(kSmall, 2);
  for (const Size out : {kSmallBy2, Size{300, 108}, Size{150, 54}}) {
    EXPECT_SAME_CLIP(Upscale(clip, kSmall, out, Layout::kLinear, TELVO_MODE_PASSTHROUGH, 10),
                     Bilinear(clip, kSmall, out))
        << out;
  }
  EXPECT_SAME_CLIP(Upscale(clip, kSmall, kSmall, Layout::kLinear, TELVO_MODE_AUTO, 10), clip);
}

TEST(Service, MosaEqualsLinearForClipsOfAnyLength) {
  for (const uint32_t frames : {1, 2, 5}) {
    const Clip clip = NoiseClip(kSmall, frames);
    for (const Size out : {kSmall, kSmallBy2, Size{150, 54}}) {
      EXPECT_SAME_CLIP(Upscale(clip, kSmall, out, Layout::kMosa, TELVO_MODE_MANUAL, 30),
                       Upscale(clip, kSmall, out, Layout::kLinear, TELVO_MODE_MANUAL, 30))
          << frames << " frames to " << out;
    }
  }
}

TEST(Service, ANewControlReachesMosaOutputOneFrameLater) {
  const Clip clip = NoiseClip(kSmall, 3);
  const Clip before = Upscale(clip, kSmall, kSmallBy2, Layout::kLinear, TELVO_MODE_MANUAL, 30);
  const Clip after = Bilinear(clip, kSmall, kSmallBy2);
  std::vector<Clip> outputs;
  for (const Layout layout : {Layout::kLinear, Layout::kMosa}) {
    Stream stream(clip, kSmall, kSmallBy2, layout);
    stream.Start();
    stream.SetMode(TELVO_MODE_MANUAL, 30);
    stream.Step(0);
    stream.SetMode(TELVO_MODE_PASSTHROUGH, 0);
    outputs.push_back(stream.Run(1));
  }
  EXPECT_SAME_CLIP(outputs[0], (Clip{after[1], after[2]}));
  EXPECT_SAME_CLIP(outputs[1], (Clip{before[1], after[2]}));
}

TEST(Service, LevelsAreTwoRampsOfGain) {
  LogCapture log;
  Stream stream(NoiseClip(kSmall, 1), kSmall, kSmallBy2);
  stream.Start();
  bv_log_set_mask(BV_LOG_MASK_TRACE);
  const std::pair<uint32_t, const char*> kCases[] = {
      {0, "1 gain: 0.000000"},  {1, "1 gain: 0.100000"},  {10, "1 gain: 1.000000"},
      {20, "1 gain: 2.000000"}, {21, "3 gain: 0.100000"}, {UINT32_MAX, "3 gain: 2.000000"}};
  for (const auto& [level, setting] : kCases) {
    stream.SetMode(TELVO_MODE_MANUAL, level);
    stream.Step(0);
    EXPECT_TRUE(log.Printed(std::string("Algo level quality: ") + setting)) << level;
  }

  // Neighbouring floats print alike, so the gains that reach the session are compared in their
  // bits.
  constexpr float kRamp[] = {0x1.99999ap-4f, 0x1.99999ap-3f, 0x1.333334p-2f, 0x1.999998p-2f,
                             0x1p-1f,        0x1.333334p-1f, 0x1.666666p-1f, 0x1.99999ap-1f,
                             0x1.cccccep-1f, 0x1p+0f,        0x1.19999ap+0f, 0x1.333334p+0f,
                             0x1.4cccccp+0f, 0x1.666666p+0f, 0x1.8p+0f,      0x1.99999ap+0f,
                             0x1.b33334p+0f, 0x1.ccccccp+0f, 0x1.e66668p+0f, 0x1p+1f};
  std::vector<uint32_t> levels(42);
  std::iota(levels.begin(), levels.end(), 0);
  levels.push_back(UINT32_MAX);
  for (const uint32_t level : levels) {
    stream.SetMode(TELVO_MODE_MANUAL, level);
    stream.Step(0);
    super_res_ctrls_t ctrls;
    ASSERT_EQ(super_res_get_ctrls(stream.ctx->super_res_handle, &ctrls), BV_OK);
    const uint32_t capped = std::min(level, 40u);
    const float gain = capped == 0 ? 0.0f : kRamp[(capped - 1) % std::size(kRamp)];
    EXPECT_EQ(ctrls.nn.quality, capped > 20 ? 3u : 1u) << level;
    EXPECT_EQ(std::bit_cast<uint32_t>(ctrls.post_proc.residual_gain), std::bit_cast<uint32_t>(gain))
        << level;
  }
}

TEST(Service, UpscalesWithoutAssessmentWhatTheAssessmentCannotHold) {
  LogCapture log;
  bv_log_set_mask(BV_LOG_MASK_INFO | BV_LOG_MASK_ERROR);
  // Auto mode there takes the plain network, also from the smoothing one of a manual level.
  const struct {
    Size in;
    bool smoothed_before;
  } kCases[] = {{{1920, 1920}, false}, {{1920, 1440}, true}, {{1440, 1920}, false}};
  for (const auto& c : kCases) {
    const Size out = {2 * c.in.width, 2 * c.in.height};
    const Clip clip = NoiseClip(c.in, c.smoothed_before ? 2 : 1);
    Stream stream(clip, c.in, out);
    stream.Start();
    if (c.smoothed_before) {
      stream.SetMode(TELVO_MODE_MANUAL, 30);
      stream.Step(0);
    }
    // At level 0 the plain network adds nothing to the bilinear luma, and the smoothing one would
    // still smooth it.
    stream.SetMode(TELVO_MODE_AUTO, 0);
    EXPECT_SAME_CLIP(stream.Run(clip.size() - 1), Clip{Bilinear(clip, c.in, out).back()}) << c.in;
    EXPECT_TRUE(log.Printed("in params are not supported for VQA, disabling\n")) << c.in;
  }
}

// A clean picture and its block-coded copy, and what the two networks make of them.
class AutoMode : public testing::TestWithParam<Layout> {
 protected:
  static Pixels Grey(const synthetic::Picture& luma) {
    Pixels pixels = luma.samples;
    pixels.resize(pixels.size() * 3 / 2, 128);
    return pixels;
  }

  // The script has a 'c' for each clean frame and a 'b' for each block-coded one. The result has
  // the quality at which each came out, or 0 for the frame of passthrough from the start.
  // `before(stream, k)` runs before call k.
  std::string Qualities(std::string_view script, const std::function<void(Stream&)>& tune,
                        const std::function<void(Stream&, size_t)>& before = nullptr) {
    Clip clip;
    for (const char kind : script) clip.push_back(stills_[kind == 'b']);
    Stream stream(clip, kAssessed, kAssessedBy2, GetParam());
    stream.Start();
    stream.SetMode(TELVO_MODE_AUTO, 10);
    tune(stream);
    std::string qualities;
    for (size_t k = 0; k < clip.size(); ++k) {
      if (before) before(stream, k);
      const Pixels frame = stream.Step(k);
      const bool coded = script[k] == 'b';
      qualities += frame == plain_[coded]         ? '1'
                   : frame == smoothed_[coded]    ? '3'
                   : frame == passthrough_[coded] ? '0'
                                                  : '?';
    }
    return qualities;
  }

  // The runs of the assessment's network in each call, under short windows. The script has the
  // mode of each call: 'a' for auto, 'A' for auto at another level and 'm' for manual. A change
  // comes as a control update. Super-resolution runs once for each frame:
  // a compressed stream takes frames 0 and 1 in its first call, frame k + 1 in call k, and none in
  // its last.
  std::string Assessments(std::string_view modes) {
    Stream stream(NoiseClip(kAssessed, modes.size()), kAssessed, kAssessedBy2, GetParam());
    stream.Start();
    UseShortWindows(stream);
    std::string runs;
    for (size_t k = 0; k < modes.size(); ++k) {
      if (k == 0 || modes[k] != modes[k - 1]) {
        stream.SetMode(modes[k] == 'm' ? TELVO_MODE_MANUAL : TELVO_MODE_AUTO,
                       modes[k] == 'A' ? 20 : 10);
      }
      const bool last = k + 1 == modes.size();
      const uint32_t upscaled = !mosa() ? 1 : k == 0 ? 2 : !last;
      const uint32_t before = standin::CallCount(standin::Call::kKaviExecute);
      stream.Step(k);
      runs += std::to_string(standin::CallCount(standin::Call::kKaviExecute) - before - upscaled);
    }
    return runs;
  }

  bool mosa() const { return GetParam() == Layout::kMosa; }

  static void UseShortWindows(Stream& stream) {
    stream.Tune(kConsecutiveFrames, 2);
    stream.Tune(kEvalFramerate, 3);
  }

  // Every frame scores `decibels`, whatever its picture. The service hands these controls to the
  // assessment in the stream's first call.
  static void ScoreAlike(Stream& stream, double decibels) {
    vqa_algo_postproc_adjustment_ctrls_t& adjustment =
        stream.ctx->vqa_ctrls.postproc.psnr_adjustment;
    adjustment.unnormalize_min = adjustment.unnormalize_max = decibels;
    adjustment.interp_type = VQA_INTERP_TYPE_NONE;
  }

 private:
  const synthetic::Picture picture_ = synthetic::Discs(256, 256, 7);
  const Clip stills_ = {Grey(picture_), Grey(synthetic::CodeInBlocks(picture_, 96))};
  const Clip plain_ =
      Upscale(stills_, kAssessed, kAssessedBy2, Layout::kLinear, TELVO_MODE_MANUAL, 10);
  const Clip smoothed_ =
      Upscale(stills_, kAssessed, kAssessedBy2, Layout::kLinear, TELVO_MODE_MANUAL, 30);
  const Clip passthrough_ =
      Upscale(stills_, kAssessed, kAssessedBy2, Layout::kLinear, TELVO_MODE_PASSTHROUGH, 0);
};

TEST_P(AutoMode, DecidesAfterTheThirdFrameByDefault) {
  EXPECT_EQ(Qualities("cccbbb", [](Stream&) {}), "113333");
}

TEST_P(AutoMode, SwitchesBothWaysOnTheLastAssessedFrameOfAWindow) {
  // The third frame of each window is not assessed.
  EXPECT_EQ(Qualities("ccb"
                      "ccb"
                      "bbc"
                      "bbc"
                      "ccb"
                      "ccb",
                      UseShortWindows),
            "133"
            "333"
            "311"
            "111"
            "133"
            "333");
}

TEST_P(AutoMode, HoldsBetweenTheThresholds) {
  const auto with_threshold = [](Tunable id, uint32_t decibels) {
    return [=](Stream& stream) {
      UseShortWindows(stream);
      stream.Tune(id, decibels * TELVO_TUNING_Q16_ONE);
    };
  };
  EXPECT_EQ(Qualities("cccccc", with_threshold(kL1Threshold, 60)), "111111");
  EXPECT_EQ(Qualities("cccbbbbbb", with_threshold(kGanThreshold, 10)), "133333333");
}

TEST_P(AutoMode, AssessesTheFirstFramesOfEachWindowCountedFromTheStartOfAutoMode) {
  // A new level keeps the count, and manual mode restarts it. Frame 4 of a linear stream, and frame
  // 5 of a compressed one, come in the call that changes the control.
  EXPECT_EQ(Assessments("aaaa"
                        "AAAAA"),
            mosa() ? "2011"
                     "01100"
                   : "1101"
                     "10110");
  EXPECT_EQ(Assessments("aaaa"
                        "m"
                        "aaaaaa"),
            mosa() ? "2011"
                     "0"
                     "110110"
                   : "1101"
                     "0"
                     "110110");
}

TEST_P(AutoMode, KeepsTheNetworkForAScoreOnEitherThreshold) {
  const auto with_thresholds = [](uint32_t l1, uint32_t gan) {
    return [=](Stream& stream) {
      UseShortWindows(stream);
      ScoreAlike(stream, 38);
      stream.Tune(kL1Threshold, l1 * TELVO_TUNING_Q16_ONE);
      stream.Tune(kGanThreshold, gan * TELVO_TUNING_Q16_ONE);
    };
  };
  EXPECT_EQ(Qualities("cccccc", with_thresholds(38, 37)), "111111");
  EXPECT_EQ(Qualities("cccccc", with_thresholds(37, 38)), "133333");
}

TEST_P(AutoMode, KeepsTheNetworkForAScoreThatIsNoNumber) {
  // Every score is no number, from the first or from the second window on: call 2 takes frame 2,
  // which is not assessed, or frame 3 of a compressed stream. The library that the service loads
  // describes `network`, a copy of the real one whose scale can turn every output into no number.
  const Library scripted(SERVICE_VQA_SCRIPTED_PATH), real(VQA_NETWORKS_PATH);
  vqa_network_desc_t network = *real.Find<decltype(get_network)>("get_network")();
  *scripted.Find<const vqa_network_desc_t*>("scripted_network") = &network;
  const float scale = network.scale;
  for (const size_t first : {0, 2}) {
    network.scale = scale;
    EXPECT_EQ(Qualities("cccccc", UseShortWindows,
                        [&](Stream&, size_t k) {
                          if (k == first) network.scale = std::numeric_limits<float>::quiet_NaN();
                        }),
              first == 0 ? "111111" : "133333");
  }
}

TEST_P(AutoMode, PassthroughIsTheSameWhateverCameBeforeAndAutoModeGoesOnFromThat) {
  // The script has the control of each call: 'a' auto mode, 'm' manual level 30, 'p' passthrough,
  // 'o' auto mode on the stream opened again, and '.' none. Auto mode's first decision comes on its
  // second frame, so its first shows the network that it starts on.
  const auto controls = [](std::string_view script) {
    return [=](Stream& stream, size_t k) {
      if (script[k] == 'o') {
        ASSERT_EQ(stream.Close(), TELVO_SVC_OK);
        ASSERT_EQ(stream.Open(), TELVO_SVC_OK);
        stream.state = {};
      }
      if (script[k] != '.') {
        stream.SetMode(script[k] == 'a' || script[k] == 'o' ? TELVO_MODE_AUTO
                       : script[k] == 'm'                   ? TELVO_MODE_MANUAL
                                                            : TELVO_MODE_PASSTHROUGH,
                       script[k] == 'm' ? 30 : 10);
      }
    };
  };
  // A compressed stream shows a control one call later, and drains in its last.
  EXPECT_EQ(Qualities("ccccccc", UseShortWindows, controls("a..p.a.")),
            mosa() ? "1333003" : "1330033");
  EXPECT_EQ(Qualities("cccccc", UseShortWindows, controls("m.p.a.")), mosa() ? "333003" : "330033");
  // After open the plain network is in use. A compressed stream loses the frame in flight.
  EXPECT_EQ(Qualities("cccccc", UseShortWindows, controls("m.po..")), mosa() ? "333133" : "330133");
}

INSTANTIATE_TEST_SUITE_P(Service, AutoMode, testing::Values(Layout::kLinear, Layout::kMosa));

TEST(Service, DescribesEveryOutputBufferAndWritesNoPadding) {
  Stream stream(NoiseClip(kSmall, 2), kSmall, kSmallBy2);
  stream.out_port.aux0 = 77;
  stream.Start();
  stream.Load(0);
  stream.out.num_bufs = 7;
  std::memset(&stream.report, 0xEE, sizeof stream.report);
  ASSERT_EQ(stream.Process(), TELVO_SVC_OK);

  EXPECT_EQ(stream.state.state, TELVO_STATE_PAIRED);
  const telvo_buf_set_t& out = stream.out;
  EXPECT_EQ((std::vector<uint32_t>{out.width, out.height, out.aux0, out.head_flag,
                                   out.attrs[6].buf_index, out.attrs[6].sizes[1]}),
            (std::vector<uint32_t>{200, 72, 77, 1, 6, 256 * 36}));
  std::vector<uint32_t> words(40), expected(40);
  std::memcpy(words.data(), &stream.report, sizeof stream.report);
  expected[0] = 2;
  expected[1] = 1;
  expected[39] = 0xEEEE0001;
  EXPECT_EQ(words, expected);
}

TEST(Service, AnswersItsQueries) {
  telvo_inout_bufs_req_t bufs = {.out_meta_sets = {9}};
  telvo_svc_get_inout_bufs_req_morza(&bufs);
  EXPECT_EQ((std::vector{bufs.in, bufs.out, bufs.out_meta_sets.count}), (std::vector{2u, 1u, 0u}));

  const telvo_perf_params_t size = {.width = 65535, .height = 65535};
  telvo_perf_req_t perf;
  ASSERT_EQ(telvo_svc_get_perf_requirements_morza(&size, &perf), TELVO_SVC_OK);
  EXPECT_EQ(perf.mips, 300u);
  EXPECT_EQ(perf.max_bw_Bps, 1'600'000'000u);

  telvo_tuning_param_desc_t tunables[4];
  EXPECT_EQ(CountTunablesFromC(), 4u);
  EXPECT_EQ(telvo_svc_get_tuning_params_morza(tunables, 879), TELVO_SVC_ERR_UNSUPPORTED);
  ASSERT_EQ(telvo_svc_get_tuning_params_morza(tunables, 880), TELVO_SVC_OK);
  EXPECT_STREQ(tunables[kGanThreshold].name, "MORZA_TUNE_VQA_GAN_THRESHOLD");
  EXPECT_EQ(tunables[kGanThreshold].max, 50u << 16);

  Stream stream({}, kSmall, kSmallBy2);
  stream.Start();
  ASSERT_EQ(stream.scratch.size(), 7u);
  EXPECT_EQ(stream.scratch[6].len, 9'830'400u);
}

TEST(Service, TuningStopsAtTheFirstBadOrCutOffRecord) {
  const struct {
    std::vector<uint32_t> words;
    telvo_status_t status;
    const char* last_message;
  } kCases[] = {
      {{1, 0, 1, 0x64'8000}, TELVO_SVC_OK, ", L1_thresh = 100.500000\n"},
      {{2, 3, 1, 8, 1, 1}, TELVO_SVC_OK, ", eval_framerate = 8\n"},
      {{2, 1, 1, 0, 2, UINT32_MAX, 5}, TELVO_SVC_OK, ", GAN_thresh = 0.000000\n"},
      {{0, 9, 1, 1}, TELVO_SVC_OK, ": Enter\n"},
      {{2, 2, 1, 5, 9, 1, 1}, TELVO_SVC_ERR_UNSUPPORTED, ": tunable ID 9 is invalid\n"},
      {{1, 3, 2, 40, 50},
       TELVO_SVC_ERR_UNSUPPORTED,
       "FRAMERATE contains incorrect body contents\n"},
  };
  Stream stream({}, kSmall, kSmallBy2);
  stream.Start();
  bv_log_set_mask(BV_LOG_MASK_TRACE | BV_LOG_MASK_ERROR);
  for (const auto& c : kCases) {
    std::vector<uint8_t> skewed(1 + 4 * c.words.size());
    std::memcpy(&skewed[1], c.words.data(), skewed.size() - 1);
    EXPECT_REFUSED(
        telvo_svc_apply_tuning_params_frombuff_morza(stream.ctx, &skewed[1], skewed.size() - 1),
        c.status,
        std::string(c.last_message) + "telvo_svc_apply_tuning_params_frombuff_morza: Exit");
  }
  EXPECT_REFUSED(
      telvo_svc_apply_tuning_params_frombuff_morza(stream.ctx, kCases[0].words.data(), 15),
      TELVO_SVC_ERR_BAD_PARAM, "Invalid input parameters");
  bv_log_set_mask(BV_LOG_MASK_ERROR);
}

}  // namespace
}  // namespace test
