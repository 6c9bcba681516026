// Opening, sleeping, voting and closing, alone and in the shared session.
#include <functional>
#include <optional>
#include <thread>

#include "tests/mosadma/dma_fixtures.h"

namespace test {
namespace {

// The tests reopen this usecase after larger ones, so a new size shows in the engine's record as
// "open 64x16".
constexpr UsecaseParams kSmall = {kNv12, 64, 16, true};
// Shared sessions open the engine at 1344x720 for this. 1344 is 14 x 96, and 96 is the least
// common multiple of 32 and 48, the smallest widths of the formats used here, so members of either
// kind fit.
constexpr UsecaseParams kWorst = {kP010, 1280, 718, true};

TEST(DmaExclusive, FollowsItsStates) {
  EngineSpy engine;
  // The block destroys app before the last Take, which can then see the close made by its
  // destructor.
  FramePair frames(kNv12, 64, 16);
  {
    App app;
    // Checks the refusals shared by a session that was never opened and one that sleeps. Just the
    // Pad message differs between them. EnterSleep succeeds in both, so it may be repeated.
    const auto expect_inactive = [&](const char* pad_message) {
      EXPECT_REFUSED(frames.Encode(app), kFailed, "Encode: Attempting to encode from invalid");
      EXPECT_REFUSED(frames.Decode(app), kFailed, "Decode: Attempting to decode from invalid");
      EXPECT_REFUSED(app.Vote({}), kFailed, "Vote: Attempting to vote from invalid state\n");
      EXPECT_REFUSED(app.Pad(*frames.mosa.image(), {16}, kClean), kFailed, pad_message);
      EXPECT_EQ(app.EnterSleep(), kOk);
    };
    expect_inactive("Pad: Pad API not supported\n");
    // Waking and closing are accepted with no usecase open.
    EXPECT_EQ(app.ExitSleep(), kOk);
    EXPECT_EQ(app.CloseUsecase(), kOk);
    EXPECT_EQ(engine.Take(), "");

    // The engine gets whole tiles: 1916 rounds up to 40 x 48 = 1920 and 1078 to 135 x 8 = 1080.
    EXPECT_EQ(app.Open({kZr10, 1916, 1078, true}), kOk);
    // Opening again needs no CloseUsecase first, as the old engine session is closed on the way.
    // ExitSleep on an awake session adds no engine call, and an exclusive vote reaches the engine
    // at once.
    EXPECT_EQ(app.Open(kSmall), kOk);
    EXPECT_EQ(app.ExitSleep(), kOk);
    EXPECT_EQ(app.Vote({3, 4}), kOk);
    EXPECT_EQ(app.EnterSleep(), kOk);
    expect_inactive("Pad: Attempting to pad from invalid state\n");
    EXPECT_EQ(engine.Take(), "open 1920x1080, close, open 64x16, vote 3 4, close");
    // Waking reopens the engine with the remembered usecase, but the vote 3 4 is not given again.
    EXPECT_EQ(app.ExitSleep(), kOk);
    EXPECT_EQ(frames.Encode(app), kOk);
  }
  EXPECT_EQ(engine.Take(), "open 64x16, encode, close");
}

TEST(DmaExclusive, ARefusedUsecaseKeepsTheOldOneButARefusedScratchDoesNot) {
  App app(kSmall);
  EXPECT_REFUSED(app.Open({{IMAGE_FMT_NV12, IMAGE_FMT_NV21_MOSA}, 64, 16}), kFailed,
                 "OpenUsecaseImpl: Failed to get image limits for the requested usecase\n");
  // 1920 is a multiple of 32, but 1082 is 135 x 8 + 2 and the usecase does not allow unaligned
  // sizes.
  EXPECT_REFUSED(app.Open({kNv12, 1920, 1082, false}), kFailed,
                 "CheckUsecaseParams: Provided resolution 1920x1082 not compatible with the image "
                 "format limits\nOpenUsecaseImpl: Invalid requested usecase\n");
  FramePair frames(kNv12, 64, 16);
  // Both refusals came before the old usecase was dropped, so it still encodes.
  EXPECT_EQ(frames.Encode(app), kOk);

  const auto [addr, size] = app.scratch();
  // 2048 is half the required alignment, and the next call is one byte short. By the time both
  // have failed, the usecase that was open is gone and Encode finds no valid state.
  EXPECT_REFUSED(app.OpenUsecase(kSmall, {static_cast<char*>(addr) + 2048, size}), kFailed,
                 "CheckBufDesc: Provided scratch buffer address not aligned to 4096\n");
  EXPECT_REFUSED(app.OpenUsecase(kSmall, {addr, size - 1}), kFailed, "does not meet required size");
  EXPECT_REFUSED(frames.Encode(app), kFailed, "invalid state");
}

TEST(DmaShared, IsOpenWhileAnyMemberIsAwake) {
  EngineSpy engine;
  App a;
  // Optional, so that this member can be destroyed halfway through the test.
  std::optional<App> b(std::in_place);
  EXPECT_EQ(a.Join(kWorst, kSmall), kOk);
  EXPECT_EQ(b->Join(kWorst, {kZr10, 1280, 718, true}), kOk);
  EXPECT_EQ(a.EnterSleep(), kOk);
  // One open serves both joins, and the sleep of a leaves the engine alone because b is still
  // awake.
  EXPECT_EQ(engine.Take(), "open 1344x720");
  EXPECT_EQ(b->EnterSleep(), kOk);
  EXPECT_EQ(a.ExitSleep(), kOk);
  b.reset();
  // The sleep of b, the last one awake, closes the engine and the waking of a reopens it.
  // Destroying b while it sleeps adds no close.
  EXPECT_EQ(engine.Take(), "close, open 1344x720");

  // A lone member may bring another worst case.
  EXPECT_EQ(a.Join({kP010, 4096, 4096, true}, {kZr10, 4096, 4096, true}), kOk);
  EXPECT_EQ(a.CloseUsecase(), kOk);
  // The changed worst case closes the old engine session first. 4096 is no multiple of 96, so the
  // width becomes 43 x 96 = 4128.
  EXPECT_EQ(engine.Take(), "close, open 4128x4096, close");
}

TEST(DmaShared, RefusesAWorstCaseThatDoesNotFit) {
  App first, app;
  // Nobody has joined yet, so this refusal comes from comparing the caller's own two usecases: a
  // luma format cannot stand for a full color one.
  EXPECT_REFUSED(app.Join({{IMAGE_FMT_NV12_Y, IMAGE_FMT_NV12_Y_MOSA}, 96, 16}, {kNv12, 96, 16}),
                 kFailed, "CheckUsecaseParams: Current usecase incompatible with worst usecase\n");
  ASSERT_EQ(first.Join(kWorst, kSmall), kOk);
  // In order: no such format, an odd width where 2 is the alignment, a worst case narrower than
  // the 64 of kSmall, and two that are valid but differ from what the first member brought.
  // 1280x720 is refused although 718 also rounds up to 720, so the requested sizes are compared,
  // not the rounded ones.
  const std::pair<UsecaseParams, const char*> cases[] = {
      {{{}, 1280, 718, true}, "Failed to get image limits for the worst usecase\n"},
      {{kP010, 1281, 718, true},
       "CheckWorstUsecaseParams: Invalid worst usecase\nOpenUsecaseImpl: Invalid worst usecase\n"},
      {{kP010, 62, 718, true}, "Requested usecase resolution is larger"},
      {{kP010, 1280, 720, true}, "must be the same across all shared sessions\n"},
      {{kZr10, 1280, 718, true}, "must be the same across all shared sessions\n"},
  };
  for (const auto& [worst, message] : cases) {
    EXPECT_REFUSED(app.Join(worst, kSmall), kFailed, message);
  }
}

TEST(DmaShared, AppliesTheLargestVotesOfThoseAwakeWhenTheyChange) {
  App a, b;
  ASSERT_EQ(a.Join(kWorst, kSmall), kOk);
  ASSERT_EQ(b.Join(kWorst, kSmall), kOk);
  // Created after the joins, so their engine open is not in the record.
  EngineSpy engine;
  FramePair frames(kNv12, 64, 16);
  // Shared votes are held back until a transfer, so each check encodes once through b and returns
  // the engine calls that this caused.
  const auto calls_by_next_transfer = [&] {
    EXPECT_EQ(frames.Encode(b), kOk);
    return engine.Take();
  };
  EXPECT_EQ(calls_by_next_transfer(), "encode");
  a.Vote({10, 20});
  b.Vote({15, 5});
  // The maximum is taken for each number by itself: 15 from b and 20 from a. The next encode has
  // nothing new to vote.
  EXPECT_EQ(calls_by_next_transfer(), "vote 15 20, encode");
  EXPECT_EQ(calls_by_next_transfer(), "encode");
  a.EnterSleep();
  EXPECT_EQ(calls_by_next_transfer(), "vote 15 5, encode");

  // A failed sleep keeps the vote. A new engine session is given even an unchanged one.
  b.Vote({1, 2});
  // The refused close still appears in the record, but b stays awake and encodes without a new
  // open.
  standin::Fail(Call::kDmaClose);
  EXPECT_REFUSED(b.EnterSleep(), kFailed, "EnterSleepImpl: Failed to update DMA state\n");
  EXPECT_EQ(calls_by_next_transfer(), "close, vote 1 2, encode");
  // Since a already sleeps, b is the last one awake and this sleep really closes the engine.
  b.EnterSleep();
  b.ExitSleep();
  b.Vote({1, 2});
  EXPECT_EQ(calls_by_next_transfer(), "close, open 1344x720, vote 1 2, encode");
}

TEST(DmaShared, RecoversFromAMemberDestroyedWhileTheEngineRefusedToClose) {
  std::optional<App> doomed(std::in_place);
  ASSERT_EQ(doomed->Join(kSmall, kSmall), kOk);
  LogCapture log;
  standin::Fail(Call::kDmaClose);
  // A destructor has no status to return, so the log is the one place where this failure shows.
  doomed.reset();
  EXPECT_TRUE(log.Printed("~SharedHandle: Failed to close virtual DMA session\n"));

  EngineSpy engine;
  App app;
  EXPECT_EQ(app.Join(kWorst, kWorst), kOk);
  EXPECT_EQ(app.CloseUsecase(), kOk);
  // The leading close removes the engine session left behind by the destroyed member. Its worst
  // case, kSmall, no longer binds anyone, so kWorst is accepted.
  EXPECT_EQ(engine.Take(), "close, open 1344x720, close");
}

TEST(DmaShared, ThreadsComeAndGo) {
  const size_t sessions = standin::LiveDmaSessions();
  // Each thread has its own seed, so a transfer that mixed up two members would give a wrong
  // picture. A failed ASSERT returns from this lambda alone, and the joins below still run.
  const auto stream = [](FmtDesc pair, uint32_t seed, bool shared) {
    const UsecaseParams usecase = {pair, 100, 18, true};
    FramePair frames(pair, 100, 18, seed), back(pair, 100, 18);
    for (uint32_t round = 0; round < 100; ++round) {
      App app;
      ASSERT_EQ(shared ? app.Join(kWorst, usecase) : app.Open(usecase), kOk);
      ASSERT_EQ(app.Vote({seed, round}), kOk);
      ASSERT_EQ(frames.Encode(app), kOk);
      ASSERT_EQ(app.EnterSleep(), kOk);
      ASSERT_EQ(app.ExitSleep(), kOk);
      // Clears the picture of the previous round, which would otherwise pass the comparison even
      // if Decode wrote nothing.
      image_mem_fill(back.linear.image(), 0);
      ASSERT_EQ(app.Decode(*frames.mosa.image(), *back.linear.image(), kClean), kOk);
      ASSERT_TRUE(SamePicture(frames.linear.image(), back.linear.image()));
      // Odd rounds close the usecase, while even ones leave a sleeping session for the destructor.
      ASSERT_EQ(round % 2 ? app.CloseUsecase() : app.EnterSleep(), kOk);
    }
  };
  // Three members share the engine session of kWorst with different formats while a fourth thread
  // uses exclusive ones.
  std::thread threads[] = {std::thread(stream, kNv12, 2, true), std::thread(stream, kP010, 3, true),
                           std::thread(stream, kZr10, 4, true),
                           std::thread(stream, kNv12, 5, false)};
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(standin::LiveDmaSessions(), sessions);
}

TEST(DmaFailures, AnyFailedCallIsReportedAndCanBeRepeated) {
  const size_t sessions = standin::LiveDmaSessions();
  const Buffer buffer(MosadmaApp::GetScratchBufProp().size);
  const BufDesc scratch = {buffer.data(), buffer.size()};
  // 24 rows are no multiple of 16, so the Pad step has 8 rows to add.
  const UsecaseParams usecase = {kNv12, 64, 24, true};
  FramePair frames(kNv12, 64, 24);
  for (const bool shared : {false, true}) {
    uint32_t passing = 0;
    // Each pass lets one more platform call succeed before the failure, until a pass completes
    // without meeting it.
    do {
      MosadmaApp app;
      const auto open = [&] {
        return shared ? app.OpenUsecaseShared(kWorst, usecase, scratch)
                      : app.OpenUsecase(usecase, scratch);
      };
      // Opening twice also puts the replacement of an open usecase under test. MosadmaApp is used
      // directly so that Init can be one of the steps that fail.
      const std::function<bv::Status()> steps[] = {
          [&] { return app.Init(); },
          open,
          open,
          [&] {
            return app.Vote({1, 2});
          },
          [&] { return frames.Encode(app); },
          [&] { return app.EnterSleep(); },
          [&] { return app.ExitSleep(); },
          [&] { return app.Pad(*frames.mosa.image(), {16}, kClean); },
          [&] { return frames.Decode(app); },
          [&] { return app.CloseUsecase(); },
      };
      standin::Reset();
      standin::Fail(Call::kAny, passing++);
      LogCapture log;
      uint32_t failures = 0;
      for (const auto& step : steps) {
        if (step() == kOk) continue;
        ++failures;
        EXPECT_TRUE(log.Printed("Failed"));
        // The same step must succeed when repeated, so a failure may not leave the app in a state
        // that blocks it.
        ASSERT_EQ(step(), kOk) << "after " << passing << " calls";
      }
      // Equal counts mean that no failed platform call was swallowed and none made two steps fail.
      EXPECT_EQ(failures, standin::FailedCalls());
      // The app is still alive here, so CloseUsecase must have given the engine session back, not
      // the destructor.
      EXPECT_EQ(standin::LiveDmaSessions(), sessions);
    } while (standin::FailedCalls() > 0);
    // Guards against a sweep that ends early: the steps must make at least ten calls that can
    // fail.
    EXPECT_GT(passing, 10u);
  }
}

}  // namespace
}  // namespace test
