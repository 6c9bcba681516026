// What the entry points do under bad calls, failing platforms and other streams.
#include <cstring>
#include <random>
#include <thread>

#include "morza/service/context.h"
#include "tests/service/stream_fixture.h"

namespace test {
namespace {

using standin::Call;

// Large enough to be assessed.
constexpr Size kIn = {256, 256}, kOut = {384, 384};

// Runs each test once per layout over a clip of three noise frames. The expected outputs come from
// one undisturbed stream in the fixture's default layout, and both layouts are compared with them,
// so both have to show the same pixels. A test disturbs its stream in some way and then checks
// that the remaining outputs still match.
class Resilience : public testing::TestWithParam<Layout> {
 protected:
  // Static, because it runs while the fixture's members are still being initialised.
  static Clip Reference(const Clip& clip, Size in, Size out, uint32_t mode) {
    Stream stream(clip, in, out);
    stream.Start();
    stream.SetMode(mode, 10);
    return stream.Run();
  }

  // The expected outputs from frame first on, for a stream that is run again from there.
  Clip From(size_t first) const { return {expected_.begin() + first, expected_.end()}; }
  bool mosa() const { return GetParam() == Layout::kMosa; }

  // Declared first, so it also captures what the streams below log while they are built and
  // destroyed.
  LogCapture log_;
  const Clip clip_ = NoiseClip(kIn, 3);
  // Computed from clip_, which therefore has to be declared above it.
  const Clip expected_ = Reference(clip_, kIn, kOut, TELVO_MODE_MANUAL);
  Stream stream_{clip_, kIn, kOut, GetParam()};
};

TEST_P(Resilience, ABadCallIsRefusedAndTheStreamGoesOn) {
  constexpr auto kFailed = TELVO_SVC_ERR_FAILED, kUnsupported = TELVO_SVC_ERR_UNSUPPORTED;
  const struct {
    std::function<void(Stream&)> spoil;
    telvo_status_t status;
    const char* message;
  } kCases[] = {
      {[](Stream& s) { s.out.num_bufs = 8; }, kFailed, "input (bufs=2) and output (bufs=8)"},
      {[](Stream& s) { s.out.bufs = nullptr; }, kFailed, "Invalid number of input"},
      {[](Stream& s) { s.in.bufs = nullptr; }, kFailed, "Invalid number of input"},
      {[](Stream& s) { s.in.num_bufs = -1; }, kFailed, "input (bufs=-1)"},
      {[](Stream& s) { s.in_bufs[0].addr = nullptr; }, kFailed, "input buffer 0: addr=0x0,"},
      {[](Stream& s) { s.in.width += 2; }, kFailed, ""},
      {[](Stream& s) { --s.out_bufs[0].len; }, kFailed, ""},
      {[](Stream& s) {
         s.ctrl = {true, 3};
       },
       kUnsupported, "invalid morza control setting"},
      {[](Stream& s) { s.in.color_fmt = 2; }, kUnsupported, "input image_fmt_desc"},
      {[](Stream& s) { s.in.color_fmt ^= TELVO_COLOR_MOSA_8BIT_A; }, kUnsupported,
       "input image_fmt_desc"},
      {[](Stream& s) { s.in_bufs[0].len = s.in_bufs[1].len = 100; },
       mosa() ? kFailed : kUnsupported,
       mosa() ? "mosadma_decode: Unable to generate src image"
              : "unable to generate input image\n"},
  };
  stream_.Start();
  for (const auto& c : kCases) {
    // A good frame goes first, so the bad call meets a stream in the middle of its run.
    stream_.Step(0);
    stream_.Load(1);
    c.spoil(stream_);
    EXPECT_EQ(stream_.Process(), c.status) << &c - kCases;
    EXPECT_TRUE(log_.Printed(c.message));
    // The refused call must hand back a reset state, so that the next call begins a new run and
    // does not continue a broken one.
    EXPECT_EQ(stream_.state.state, TELVO_STATE_RESET);
    // The control setting stays in the stream until it is changed, so a bad one has to be
    // withdrawn before the run goes on.
    stream_.ctrl.update = false;
    // Frame 1 is passed again, and the outputs from there on must be those of an undisturbed
    // stream.
    EXPECT_SAME_CLIP(stream_.Run(1), From(1));
  }
}

TEST_P(Resilience, AZeroStrideOrAMissingDecodeBufferIsNotUsed) {
  ASSERT_EQ(stream_.Init(), TELVO_SVC_OK);
  // Setting the scratch and opening both accept the missing last buffer, so it can only be missed
  // when a frame is processed.
  stream_.scratch.back().addr = nullptr;
  ASSERT_EQ(stream_.SetScratch(), TELVO_SVC_OK);
  ASSERT_EQ(stream_.Open(), TELVO_SVC_OK);
  stream_.Load(0);
  stream_.in.attrs[0].strides[0] = 0;
  EXPECT_EQ(stream_.Process(), TELVO_SVC_ERR_UNSUPPORTED);
  EXPECT_TRUE(log_.Printed(mosa() ? "generate input image\n" : "generate input image_fmt_desc\n"));
}

TEST_P(Resilience, AWindowOfNoLengthFailsUntilItIsMended) {
  stream_.Start();
  stream_.SetMode(TELVO_MODE_AUTO, 10);
  // After this frame the stream is within a run, so the window of 0 is met while a frame is
  // counted. That failure resets the state, and so the window of 3 is met by the other check.
  stream_.Step(0);
  stream_.Load(1);
  for (const uint32_t window : {0, 3}) {  // Found by the cadence, then at the reset.
    stream_.Tune(kEvalFramerate, window);
    EXPECT_EQ(stream_.Process(), TELVO_SVC_ERR_UNSUPPORTED);
  }
  // 4 is the smallest window above the 3 assessed frames, so the stream has to recover right at
  // the limit.
  stream_.Tune(kEvalFramerate, 4);
  EXPECT_SAME_CLIP(stream_.Run(1), From(1));
}

TEST_P(Resilience, AWindowNoLongerThanItsAssessedPartFailsEachCallWithOneMessage) {
  // The window is checked at a reset in every mode, and in auto mode as each frame is counted.
  const struct {
    uint32_t mode, window;
    bool reset;
  } kCases[] = {{TELVO_MODE_MANUAL, 3, true},
                {TELVO_MODE_PASSTHROUGH, 1, true},
                {TELVO_MODE_AUTO, 3, true},
                {TELVO_MODE_AUTO, 0, false},
                {TELVO_MODE_AUTO, 3, false}};
  stream_.Start();
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "Mode " << c.mode << ", window " << c.window);
    stream_.SetMode(c.mode, 10);
    stream_.Step(0);
    stream_.Load(1);
    stream_.Tune(kEvalFramerate, c.window);
    if (c.reset) {
      ASSERT_EQ(telvo_svc_process_reset_morza(stream_.ctx, &stream_.state), TELVO_SVC_OK);
    }
    // Drops what the set-up has logged, so the count below covers one call at a time.
    log_.Take();
    // The second call shows that the failure lasts, and that it still logs one message and not a
    // growing number.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(stream_.Process(), TELVO_SVC_ERR_UNSUPPORTED);
      const std::vector<standin::Message> messages = log_.TakeMessages();
      ASSERT_EQ(messages.size(), 1u) << "Call " << call;
      EXPECT_EQ(messages[0].level, static_cast<int>(bv::log::Level::kError));
      EXPECT_TRUE(messages[0].text.ends_with(
          ": MORZA_TUNE_VQA_EVAL_FRAMERATE is " + std::to_string(c.window) +
          ", and must be greater than MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES, which is 3. Every call "
          "fails until a tuning makes it so.\n"))
          << messages[0].text;
    }
    // Mends the window for the next row. The outputs are not compared, since the rows differ in
    // mode.
    stream_.Tune(kEvalFramerate, 30);
    stream_.Run(1);
  }
}

TEST_P(Resilience, AStateThatThePreviousCallDidNotLeaveIsRefused) {
  // A compressed stream would have no frame in flight to put out, and a linear one would skip the
  // start of its run.
  const auto start_again = [](Stream& s) {
    s.Step(0);
    ASSERT_EQ(s.Close(), TELVO_SVC_OK);
    ASSERT_EQ(s.Open(), TELVO_SVC_OK);
  };
  // Changes the width after the load, so the previous call is one that failed and left nothing to
  // continue from.
  const auto fail = [](Stream& s) {
    s.Step(0);
    s.Load(1);
    s.in.width += 2;
    ASSERT_EQ(s.Process(), TELVO_SVC_ERR_FAILED);
  };
  // Passes the whole clip, after which no frame is left in flight.
  const auto end_run = [](Stream& s) { s.Run(); };
  const struct {
    std::function<void(Stream&)> before;
    size_t first;  // The frame of the refused call: the last is passed alone.
  } kCases[] = {{start_again, 0}, {start_again, 2}, {fail, 1}, {end_run, 0}, {end_run, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "Case " << &c - kCases);
    Stream stream(clip_, kIn, kOut, GetParam());
    stream.Start();
    c.before(stream);
    // The host claims here that the previous call left a run to continue, which none of the three
    // preparations did.
    stream.state.state = TELVO_STATE_PAIRED;
    stream.Load(c.first);
    EXPECT_REFUSED(stream.Process(), TELVO_SVC_ERR_FAILED,
                   "telvo_svc_process_morza: A state of 2 is valid only as the previous call left "
                   "it. Pass TELVO_STATE_RESET (0) at a stream's first call");
    EXPECT_EQ(stream.state.state, TELVO_STATE_RESET);
    // The refusal has reset the state, so the same frame can be passed again at once as the start
    // of a run.
    EXPECT_SAME_CLIP(stream.Run(c.first), From(c.first));
  }
}

TEST_P(Resilience, AResetASleepAndARefusedOpenLoseNoFrame) {
  stream_.Start();
  stream_.Step(1);
  // The reset ends the run, so frame 0 may follow frame 1 and must come out as at a first call.
  ASSERT_EQ(telvo_svc_process_reset_morza(stream_.ctx, &stream_.state), TELVO_SVC_OK);
  Clip outputs = {stream_.Step(0)};

  // A stream that is open has to refuse another open and keep its own ports.
  const telvo_port_params_t other = {64, 64, 128, 64};
  EXPECT_EQ(telvo_svc_open_morza(stream_.ctx, 0, &other, &other), TELVO_SVC_ERR_FAILED);
  // Asking twice for the same state is no error, neither on the way to sleep nor on the way back.
  for (const bool asleep : {true, true, false, false})
    EXPECT_EQ(stream_.Sleep(asleep), TELVO_SVC_OK);
  outputs.push_back(stream_.Step(1));

  stream_.Sleep(true);
  // A frame passed during sleep is refused but not lost: after the waking, frame 2 is passed again
  // and gives its expected output.
  stream_.Load(2);
  EXPECT_EQ(stream_.Process(), TELVO_SVC_ERR_FAILED);
  stream_.Sleep(false);
  outputs.push_back(stream_.Step(2));
  EXPECT_SAME_CLIP(outputs, expected_);
}

TEST_P(Resilience, AFailedOpenLeavesTheStreamReadyForAnother) {
  ASSERT_EQ(stream_.Init(), TELVO_SVC_OK);
  ASSERT_EQ(stream_.SetScratch(), TELVO_SVC_OK);
  // The first two rows have a format that the stream does not take, and the third asks for an
  // upscale by 4, from 256 to 1024.
  const std::pair<telvo_port_params_t, telvo_port_params_t> kRefused[] = {
      {{256, 256, 256, 256, TELVO_COLOR_YUV420_8BIT_C}, stream_.out_port},
      {stream_.in_port, {384, 384, 384, 384, TELVO_COLOR_MOSA_16BIT}},
      {stream_.in_port, {1024, 1024, 1024, 1024}},
      {stream_.in_port, {384, 384, 65535, 43692}},  // Its size would wrap.
  };
  for (const auto& [in, out] : kRefused) {
    EXPECT_EQ(telvo_svc_open_morza(stream_.ctx, 0, &in, &out), TELVO_SVC_ERR_FAILED);
  }
  // The scratch is not set again, so the refused opens must have left it in place.
  ASSERT_EQ(stream_.Open(), TELVO_SVC_OK);
  EXPECT_SAME_CLIP(stream_.Run(), expected_);

  // Within the sessions: each call of each kind that an open makes of the platform fails in turn.
  const auto taken = [] {
    return standin::LiveHeapBlocks() + standin::LiveThreads() + standin::LiveMapReferences();
  };
  for (auto call = Call::kAllocate; call != Call::kCount; call = Call(static_cast<int>(call) + 1)) {
    for (uint32_t n = 0, failed = standin::FailedCalls();; ++n) {
      SCOPED_TRACE(testing::Message()
                   << "With call " << n << " of kind " << static_cast<int>(call) << " failing");
      // Each pass begins with an open stream: the one opened above, the one opened again by the
      // pass before, or the one that ended the previous kind.
      ASSERT_EQ(stream_.Close(), TELVO_SVC_OK);
      const size_t before = taken();
      standin::Fail(call, n);
      const telvo_status_t status = stream_.Open();
      // Withdraws a failure that was not met, so it cannot strike a later call.
      standin::Fail(Call::kAny, 0, 0);
      // The exchange stores the new total and yields the old one. If they are equal, nothing
      // failed this time, so n lies past the last call of this kind and the open must have
      // succeeded.
      if (std::exchange(failed, standin::FailedCalls()) == standin::FailedCalls()) {
        ASSERT_EQ(status, TELVO_SVC_OK);
        break;
      }
      EXPECT_EQ(status, TELVO_SVC_ERR_FAILED);
      // The measure was taken after a close, so a failed open has to give back everything it took
      // on the way.
      ASSERT_EQ(taken(), before) << log_.Take();
      // With no failure planted, the same context has to open again and show the whole clip.
      ASSERT_EQ(stream_.Open(), TELVO_SVC_OK) << log_.Take();
      stream_.SetMode(TELVO_MODE_MANUAL, 10);
      EXPECT_SAME_CLIP(stream_.Run(), expected_);
      log_.Take();
    }
  }
}

TEST_P(Resilience, TheCountOfASetBoundsTheBuffersThatAreRead) {
  // The buffer past the count holds the first frame. Read, it would pair the call, so the state
  // would not reset, and a compressed stream would show that frame's output a call later.
  for (size_t single = 0; single < clip_.size(); ++single) {
    SCOPED_TRACE(testing::Message() << "With one buffer counted at call " << single);
    Stream stream(clip_, kIn, kOut, GetParam());
    stream.Start();
    stream.Load(0);
    // Frame 0 is loaded here only to get hold of its buffer. The loop loads it again for the first
    // call.
    const telvo_buf_t uncounted = stream.in_bufs[0];
    Clip outputs;
    for (size_t k = 0; k < clip_.size(); ++k) {
      stream.Load(k);
      if (k == single) {
        // The count is cut after the load and the entry behind it then filled with frame 0, so
        // code that went by the array instead of the count would find a valid buffer there.
        stream.in.num_bufs = 1;
        stream.in_bufs[1] = uncounted;
      }
      EXPECT_EQ(stream.Process(), TELVO_SVC_OK) << "Call " << k;
      outputs.push_back(stream.Output());
      if (k == single) {
        EXPECT_EQ(stream.state.state, TELVO_STATE_RESET);
      }
    }
    // The outputs must be those of an undisturbed run whichever call was given the short count.
    EXPECT_SAME_CLIP(outputs, expected_);
  }
}

TEST_P(Resilience, CallsSucceedOnlyInTheirTurn) {
  enum Phase { kInitialised, kScratchSet, kOpened };
  // A call can succeed in its from phase only, and it then leads to its to phase.
  const struct {
    std::function<telvo_status_t()> call;
    Phase from, to;
  } kCalls[] = {
      {[&] { return stream_.SetScratch(); }, kInitialised, kScratchSet},
      {[&] {
         stream_.state = {};  // As a host does when it opens a stream again.
         return stream_.Open();
       },
       kScratchSet, kOpened},
      {[&] { return stream_.Process(); }, kOpened, kOpened},
      {[&] { return stream_.Sleep(true) | stream_.Sleep(false); }, kOpened, kOpened},
      {[&] { return stream_.Close(); }, kOpened, kScratchSet},
      {[&] { return stream_.UnsetScratch(); }, kScratchSet, kInitialised},
  };
  // Keeps its default seed, so each run of the test walks through the same calls.
  std::mt19937 random;
  stream_.Load(0);
  stream_.SetMode(TELVO_MODE_AUTO, 10);
  for (int life = 0; life < 20; ++life) {
    ASSERT_EQ(stream_.Init(), TELVO_SVC_OK);
    Phase phase = kInitialised;
    bool can_decode = true;  // Even a refused unset takes the decode buffer away.
    // Life n makes 2 * n random calls, from none in life 0 to 38 in life 19, so an init followed
    // at once by a deinit is covered too.
    for (int step = 0; step < 2 * life; ++step) {
      const size_t index = random() % std::size(kCalls);
      // Index 2 is the process call, which in the mosa layout needs the decode buffer besides an
      // open stream.
      const bool in_turn = phase == kCalls[index].from && (index != 2 || can_decode || !mosa());
      // The comparison works both ways: a call in its turn has to succeed, and a call out of its
      // turn has to fail and leave the phase as it was.
      ASSERT_EQ(kCalls[index].call() == TELVO_SVC_OK, in_turn)
          << "Call " << index << " in phase " << phase;
      if (in_turn) phase = kCalls[index].to;
      // Index 5 is the unset and index 0 the set. If an unset is refused while a mosa stream is
      // open, its process calls fail until a close, an unset, a new set and an open have followed
      // in this order.
      can_decode = index != 5 && (can_decode || (index == 0 && in_turn));
    }
    // A deinit with the scratch still set or the stream still open reports a failure, yet it has
    // to end the life, since the next init must succeed.
    EXPECT_EQ(stream_.Deinit(), phase == kInitialised ? TELVO_SVC_OK : TELVO_SVC_ERR_FAILED);
    ASSERT_EQ(standin::LiveThreads(), 0u) << "Life " << life;
  }
}

TEST_P(Resilience, AnyFailingPlatformCallIsReportedAndLeavesNothingBehind) {
  standin::SetVectorContexts(2);
  // One whole life of a context, from init to deinit. The statuses are gathered with |, so a
  // failure at any step stays visible in the result.
  const auto live = [&] {
    telvo_status_t status = stream_.Init();
    // Only a failed init ends the life early. Later failures are carried along.
    if (status != TELVO_SVC_OK) return status;
    stream_.state = {};
    stream_.SetMode(TELVO_MODE_AUTO, 10);
    // A host that carries on regardless tries every call in every broken state.
    status |= stream_.SetScratch();
    status |= stream_.Open();
    for (size_t k = 0; k < clip_.size(); ++k) {
      stream_.Load(k);
      status |= stream_.Process();
      // The stream sleeps and wakes after the first frame. After the others, both calls ask for a
      // state it is already in.
      status |= stream_.Sleep(k == 0);
      status |= stream_.Sleep(false);
    }
    status |= stream_.Close();
    status |= stream_.UnsetScratch();
    return status | stream_.Deinit();
  };
  // A life without failures comes first. Its last output is what the lives after each failure are
  // measured by.
  ASSERT_EQ(live(), TELVO_SVC_OK);
  const Pixels last_frame = stream_.Output();

  for (uint32_t n = 0, failed = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "With platform call " << n << " failing");
    standin::Fail(Call::kAny, n);
    const telvo_status_t status = live();
    standin::Fail(Call::kAny, 0, 0);
    // The total has not moved, so this life made no more than n platform calls and there is none
    // left to fail.
    if (std::exchange(failed, standin::FailedCalls()) == standin::FailedCalls()) break;

    // Once its arguments are right a close cannot fail, so the engine's refusal is only logged.
    EXPECT_TRUE(status != TELVO_SVC_OK || log_.Printed("close_dma: Failed to close"));
    // Holds although the life went wrong: whichever step the failure struck, the later steps and
    // the deinit have to release everything.
    ASSERT_EQ(standin::LiveHeapBlocks() + standin::LiveThreads() + standin::LiveMapReferences(), 0u)
        << log_.Take();
    // The next life meets no failure, so nothing of the broken one may stand in its way.
    ASSERT_EQ(live(), TELVO_SVC_OK) << log_.Take();
    EXPECT_TRUE(stream_.Output() == last_frame);
    log_.Take();
  }
}

// Runs each TEST_P above with both layouts. mosa() tells them apart where their results differ.
INSTANTIATE_TEST_SUITE_P(Service, Resilience, testing::Values(Layout::kLinear, Layout::kMosa));

TEST(Service, OpenRefusesWhatEveryFrameWouldBeRefusedAndLeavesTheContextAsItWas) {
  // The session is asked about linear input frames and the output port's frames. It could take
  // those of a stream that only its ports keep from working.
  enum Verdict { kOpens, kPortsRefused, kSessionRefuses };
  // Changes the format after the stream was built for the other layout, so the two ports disagree
  // while the sizes still fit.
  const auto mosa_input = [](Stream& s) { s.in_port.color_fmt = TELVO_COLOR_MOSA_8BIT_A; };
  const auto linear_input = [](Stream& s) { s.in_port.color_fmt = TELVO_COLOR_YUV420_8BIT_A; };
  const auto as_built = [](Stream&) {};
  // The widths 2432 and 2436 lie on both sides of a limit: 2432 is 19 * 128 and is its own stride,
  // while 2436 rounds up to 20 * 128 = 2560. At 3/2 an even input side is not enough, as 642 * 3 /
  // 2 = 963 is odd, so the sides have to be multiples of 4.
  const struct {
    Size in, out;
    Layout layout;
    std::function<void(Stream&)> spoil;
    Verdict verdict;
    const char* message;
  } kCases[] = {
      {kIn, kOut, Layout::kLinear, mosa_input, kPortsRefused, "of different layouts"},
      {kIn, kOut, Layout::kMosa, linear_input, kPortsRefused, "of different layouts"},
      // By 3/2 the luma is packed at a stride of its width rounded up to 128.
      {{2432, 2560}, {3648, 3840}, Layout::kLinear, as_built, kOpens},
      {{2436, 2560},
       {3654, 3840},
       Layout::kLinear,
       as_built,
       kSessionRefuses,
       "Input width 2436 needs a stride of 2560, which exceeds the maximum allowed 2432"},
      {{2432, 2564},
       {3648, 3846},
       Layout::kLinear,
       as_built,
       kSessionRefuses,
       "Unsupported input resolution: 2432x2564, where 0x0 to 2560x2560 are supported"},
      {{2432, 2560}, {3648, 3840}, Layout::kMosa, as_built, kOpens},
      {{2436, 2560}, {3654, 3840}, Layout::kMosa, as_built, kSessionRefuses, "Input width 2436"},
      // A mosa frame has at least two rows of tiles of 32 × 8.
      {{32, 16}, {32, 16}, Layout::kMosa, as_built, kOpens},
      {{30, 16},
       {30, 16},
       Layout::kMosa,
       as_built,
       kSessionRefuses,
       "A mosa input of 30x16 cannot be decoded: it must be from 32x16 to 2560x2560"},
      {{32, 14}, {32, 14}, Layout::kMosa, as_built, kSessionRefuses, "mosa input of 32x14"},
      {{32, 16}, {64, 32}, Layout::kMosa, as_built, kOpens},
      {{16, 8}, {32, 16}, Layout::kMosa, as_built, kPortsRefused, "mosa input of 16x8"},
      // The fixture's output port has a stride of its width and scanlines of its height.
      {kIn, kOut, Layout::kLinear, as_built, kOpens},
      {kIn, kOut, Layout::kLinear, [](Stream& s) { --s.out_port.stride; }, kPortsRefused,
       "The output port's stride 383 and scanlines 384 cannot hold its 384x384 frame"},
      {kIn, kOut, Layout::kLinear, [](Stream& s) { --s.out_port.scanlines; }, kPortsRefused,
       "stride 384 and scanlines 383"},
      // An NV12 frame has no odd side, whatever its stride.
      {{642, 360},
       {963, 540},
       Layout::kLinear,
       as_built,
       kSessionRefuses,
       "An upscale by 3/2 of 642x360 gives 963x540, which has an odd side: the width and the "
       "height of its input must be multiples of 4"},
      {{644, 362},
       {966, 543},
       Layout::kLinear,
       as_built,
       kSessionRefuses,
       "An upscale by 3/2 of 644x362 gives 966x543"},
      {{641, 361},
       {641, 361},
       Layout::kLinear,
       as_built,
       kPortsRefused,
       "The input port's 641x361 frame has an odd side: the width and the height of an NV12 frame "
       "must be even"},
      {{641, 361},
       {641, 361},
       Layout::kMosa,
       as_built,
       kPortsRefused,
       "The input port's 641x361 frame has an odd side"},
      {{640, 360},
       {1280, 721},
       Layout::kMosa,
       as_built,
       kSessionRefuses,
       "The output port's 1280x721 frame has an odd side"},
      // Only the width is that of an upscale by 3/2.
      {{40, 20},
       {60, 25},
       Layout::kLinear,
       as_built,
       kSessionRefuses,
       "The output port's 60x25 frame has an odd side"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << ", case " << &c - kCases);
    Stream stream(NoiseClip(c.in, 1), c.in, c.out, c.layout);
    c.spoil(stream);
    ASSERT_EQ(stream.Init(), TELVO_SVC_OK);
    ASSERT_EQ(stream.SetScratch(), TELVO_SVC_OK);
    // Read from the output port, because a row may have changed the format of the input port.
    const bool mosa_out = stream.out_port.color_fmt == TELVO_COLOR_MOSA_8BIT_A;
    const super_res_open_params_t params = {
        .in = {IMAGE_FMT_NV12, c.in.width, c.in.height},
        .out = {mosa_out ? IMAGE_FMT_NV12_MOSA : IMAGE_FMT_NV12, c.out.width, c.out.height},
        .shared_mosa = true};
    {
      // Ends with the block, so what the query logs stays apart from the message that the open is
      // checked for.
      const LogCapture quiet;
      // Asks the session without the service in between. A row that is refused for its ports alone
      // must still be supported here, which tells the two kinds of refusal apart.
      EXPECT_EQ(super_res_query_open_params_supported(stream.ctx->super_res_handle, &params),
                c.verdict != kSessionRefuses);
    }
    if (c.verdict == kOpens) {
      // An open alone does not prove that the sizes work, so one frame has to pass as well.
      ASSERT_EQ(stream.Open(), TELVO_SVC_OK);
      stream.Step(0);
      continue;
    }
    // An earlier stream, which the assessment served, has left its ports in the context.
    const telvo_port_params_t in = host::Frame(kIn).Port(false),
                              out = host::Frame(kOut).Port(false);
    ASSERT_EQ(telvo_svc_open_morza(stream.ctx, 0, &in, &out), TELVO_SVC_OK);
    ASSERT_EQ(stream.Close(), TELVO_SVC_OK);
    std::vector<uint8_t> before(sizeof *stream.ctx);
    // The same object is compared with its own earlier bytes, so padding does no harm, and a
    // refused open may not change a single byte of it.
    std::memcpy(before.data(), stream.ctx, before.size());
    EXPECT_REFUSED(stream.Open(), TELVO_SVC_ERR_FAILED, c.message);
    EXPECT_EQ(std::memcmp(before.data(), stream.ctx, before.size()), 0);
    // The ports that worked before the refusal must still open on the same context.
    EXPECT_EQ(telvo_svc_open_morza(stream.ctx, 0, &in, &out), TELVO_SVC_OK);
  }
}

TEST(Service, OpenReadsOfTheInputPortItsSizeAndFormatAlone) {
  // Each input frame is laid out by the attributes of its own set, which the fixture takes from the
  // port as it was built. The last port's buffers would pass 4 GiB.
  const Clip clip = NoiseClip(kIn, 1);
  Stream reference(clip, kIn, kOut);
  reference.Start();
  const Clip expected = {reference.Step(0)};
  // A stride of 0 or 100 is less than the 256 that a row of the frame needs, so an open that
  // judged the layout of the input port would refuse it.
  const struct { uint32_t stride, scanlines; } kPorts[] = {{0, 0}, {100, 10}, {65535, 65535}};
  for (const auto& port : kPorts) {
    SCOPED_TRACE(testing::Message()
                 << "stride " << port.stride << ", scanlines " << port.scanlines);
    Stream stream(clip, kIn, kOut);
    ASSERT_EQ(stream.Init(), TELVO_SVC_OK);
    ASSERT_EQ(stream.SetScratch(), TELVO_SVC_OK);
    // Changes a copy and passes it to the open directly, so the stream's own port, which its
    // buffers follow, stays as it is.
    telvo_port_params_t in = stream.in_port;
    in.stride = port.stride;
    in.scanlines = port.scanlines;
    ASSERT_EQ(telvo_svc_open_morza(stream.ctx, 0, &in, &stream.out_port), TELVO_SVC_OK);
    EXPECT_SAME_CLIP(Clip{stream.Step(0)}, expected);
  }
}

TEST(Service, AnOpenBeforeTheScratchSaysThatTheScratchComesFirst) {
  Stream stream(NoiseClip(kIn, 1), kIn, kOut, Layout::kLinear);
  ASSERT_EQ(stream.Init(), TELVO_SVC_OK);
  EXPECT_REFUSED(stream.Open(), TELVO_SVC_ERR_FAILED,
                 "No network is loaded, since no scratch is set: set the scratch before open");
  ASSERT_EQ(stream.SetScratch(), TELVO_SVC_OK);
  // The same stream opens once the scratch is set, so the refusal left nothing that had to be
  // undone.
  EXPECT_EQ(stream.Open(), TELVO_SVC_OK);
}

TEST(Service, ASleepOrAWakingThatSuperResolutionRefusesLeavesTheAssessmentAsItWas) {
  // Only a compressed output gives super-resolution an engine session: it closes that session to
  // sleep, and opens it again to wake.
  Stream stream(NoiseClip(kIn, 1), kIn, kOut, Layout::kMosa);
  stream.Start();
  Frame frame(IMAGE_FMT_NV12, kIn.width, kIn.height);
  // Hands a frame straight to the assessment, past the service, to learn its state: VQA_OK when it
  // is awake and VQA_ERR_STATE when it sleeps.
  const auto assess = [&] {
    vqa_algo_postproc_output_t score;
    return vqa_process(stream.ctx->vqa_handle, frame.image(), &score);
  };
  const struct {
    bool enter;
    Call refused;
    int assessed;
    const char* message;
  } kCases[] = {{true, Call::kDmaClose, VQA_OK, "super_res_enter_lpm failed"},
                {false, Call::kDmaOpen, VQA_ERR_STATE, "super_res_exit_lpm failed"}};
  for (const auto& c : kCases) {
    // Brings the stream into the opposite state first, so the refused call has something to
    // change. The first row starts awake and must stay so; the second starts asleep, and the
    // assessment must go on sleeping when the waking is refused.
    ASSERT_EQ(stream.Sleep(!c.enter), TELVO_SVC_OK);
    standin::Fail(c.refused);
    EXPECT_REFUSED(stream.Sleep(c.enter), TELVO_SVC_ERR_FAILED, c.message);
    EXPECT_EQ(assess(), c.assessed) << c.message;
  }
  // The stream is still asleep after the second row, so a refused waking must be possible to
  // repeat.
  ASSERT_EQ(stream.Sleep(false), TELVO_SVC_OK);
  stream.Step(0);
}

TEST(Service, StreamsOnDifferentThreadsDoNotDisturbEachOther) {
  const struct {
    Size in, out;
    Layout layout;
    size_t frames;
  } kStreams[] = {{kIn, kOut, Layout::kLinear, 5},
                  {{264, 256}, {528, 512}, Layout::kMosa, 4},
                  {{64, 40}, {192, 120}, Layout::kMosa, 9},
                  {{96, 64}, {192, 128}, Layout::kLinear, 7}};
  // One stream's whole life on the calling thread. It shares only the constant set-up with the
  // others, so a difference in its outputs points to state shared below the service.
  const auto live = [](const auto& setup, size_t nap_before) {
    Stream stream(NoiseClip(setup.in, setup.frames), setup.in, setup.out, setup.layout);
    stream.Start();
    stream.SetMode(TELVO_MODE_AUTO, 10);
    Clip outputs;
    for (size_t k = 0; k < setup.frames; ++k) {
      // An index past the last frame, such as SIZE_MAX, gives a life without a nap.
      if (k == nap_before) {
        EXPECT_EQ(stream.Sleep(true), TELVO_SVC_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(stream.Sleep(false), TELVO_SVC_OK);
      }
      outputs.push_back(stream.Step(k));
    }
    return outputs;
  };

  std::vector<Clip> alone;
  // These lives run one after the other on this thread, so no other stream of the test can have
  // touched their outputs.
  for (const auto& setup : kStreams) alone.push_back(live(setup, SIZE_MAX));
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < alone.size(); ++i) {
    // i is copied, because the loop moves on while the thread starts. The other captures outlive
    // the threads, which are declared last and so are joined first.
    threads.emplace_back([&, i] {
      // The shortest clip has four frames, so with naps 0 to 3 each stream sleeps once in each
      // life, before a different frame, and has to give the outputs of the life without a nap.
      for (size_t nap = 0; nap < 4; ++nap) EXPECT_SAME_CLIP(live(kStreams[i], nap), alone[i]);
    });
  }
}

TEST(Service, NullPointersAreRefused) {
  Stream stream({}, kIn, kOut);
  // Started, so the context and the ports are real and a null argument is the only reason left for
  // a refusal.
  stream.Start();
  telvo_svc_morza_ctx_t* ctx = stream.ctx;
  // Begins after the start, so the count below holds only the messages of the calls with null
  // pointers.
  LogCapture log;
  // No status is taken from these three calls, so only their messages show that they refused.
  telvo_svc_get_inout_bufs_req_morza(nullptr);
  telvo_svc_get_num_tuning_params_morza(nullptr);
  telvo_svc_get_scratch_bufs_len_morza(ctx, nullptr);
  for (const telvo_status_t status : {
           telvo_svc_init_morza(nullptr, 0),
           telvo_svc_get_perf_requirements_morza(nullptr, nullptr),
           telvo_svc_get_tuning_params_morza(nullptr, 880),
           telvo_svc_get_scratch_bufs_req_morza(nullptr),
           telvo_svc_set_scratch_bufs_morza(ctx, nullptr),
           telvo_svc_open_morza(ctx, 0, &stream.in_port, nullptr),
           telvo_svc_process_morza(ctx, &stream.ctrl, &stream.state, 0, &stream.in, &stream.out,
                                   nullptr),
           telvo_svc_process_reset_morza(ctx, nullptr),
           telvo_svc_lpm_morza(nullptr, 1),
           telvo_svc_close_morza(nullptr),
           telvo_svc_unset_scratch_bufs_morza(nullptr),
           telvo_svc_deinit_morza(nullptr),
       }) {
    EXPECT_EQ(status, TELVO_SVC_ERR_FAILED);
  }
  const std::vector<standin::Message> messages = log.TakeMessages();
  // Three calls above and twelve in the list, with one message each.
  EXPECT_EQ(messages.size(), 15u);
  for (const standin::Message& message : messages)
    EXPECT_TRUE(message.text.ends_with("_morza: Null pointer.\n"));
}

}  // namespace
}  // namespace test
