#include <atomic>
#include <cmath>
#include <thread>

#include "morza/runtime/log.h"
#include "morza/service/telvo_svc_morza.h"
#include "morza/service/telvo_utils.h"
#include "morza/service/telvo_utils_power.h"
#include "platform/os/power_control.h"
#include "tests/support/fixtures.h"

namespace {

using standin::Call;

TEST(BufferAttributes, FollowTheFormat) {
  using Words = std::vector<uint32_t>;
  // Linear formats use the given stride and scanlines: 2048 * 1081 bytes of luma, and 1081 / 2 =
  // 540 lines of chroma, rounded down. The mosa formats go by the frame instead: 1080 lines round
  // up to 1088, so the 8-bit luma takes 1920 * 1088 = 2088960 bytes.
  const struct {
    telvo_color_fmt_t fmt;
    Words strides, sizes;
  } kCases[] = {
      {TELVO_COLOR_YUV420_8BIT_D, {2048, 2048, 0, 0}, {2048 * 1081, 2048 * 540, 0, 0}},
      {TELVO_COLOR_YUV420_16BIT, {4096, 4096, 0, 0}, {4096 * 1081, 4096 * 540, 0, 0}},
      {TELVO_COLOR_MOSA_8BIT_B, {64, 1920, 64, 1920}, {12288, 2088960, 8192, 1044480}},
      {TELVO_COLOR_MOSA_10BIT_PACKED, {64, 2560, 64, 2560}, {20480, 2785280, 12288, 1392640}},
      {TELVO_COLOR_MOSA_16BIT, {64, 3840, 64, 3840}, {20480, 4177920, 12288, 2088960}},
  };
  telvo_buf_attr_t attr;
  for (const auto& c : kCases) {
    ASSERT_EQ(telvo_get_buffer_attributes(&attr, {1920, 1080, 2048, 1081, c.fmt}), BV_OK);
    EXPECT_EQ(Words(attr.strides, attr.strides + 4), c.strides);
    EXPECT_EQ(Words(attr.sizes, attr.sizes + 4), c.sizes);
  }
  // An unknown format, and two sums that would wrap.
  for (const telvo_color_fmt_t fmt : {9u, 0u, 5u}) {
    // In an 8-bit linear format, 65535 * 43692 bytes of luma and 65535 * 21846 of chroma add up to
    // 4295032830, just above 2^32. A wrapped sum would look like a tiny buffer.
    EXPECT_EQ(telvo_get_buffer_attributes(&attr, {65534, 65534, 65535, 43692, fmt}), BV_FAILED);
    // 3840 is left from the last row of the table, so a refused call must not have written to
    // attr.
    EXPECT_EQ(attr.strides[1], 3840u);
  }
}

TEST(GuardedMutex, OneOfManyInitsWinsAndAllThreadsCanLock) {
  tavos_mutex_t mutex;
  uint32_t status = MUTEX_STATUS_UNINIT;
  // The mutex is still uninitialised memory here, so the status word alone has to stop the lock.
  EXPECT_REFUSED(mutex_lock(&mutex, &status), TELVO_SVC_ERR_FAILED,
                 "mutex_lock() state is not MUTEX_STATUS_READY 0\n");

  // One mutex and one status go through twenty lives, so each destroy has to make the next init
  // possible.
  for (int life = 0; life < 20; ++life) {
    std::atomic<int> winners = 0;
    int counter = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        // Four threads race to init and one gets TELVO_SVC_OK. The others lock straight after
        // their own call returns, so by then the mutex must be ready for them too.
        winners += mutex_init(&mutex, &status) == TELVO_SVC_OK;
        for (int round = 0; round < 100; ++round) {
          ASSERT_EQ(mutex_lock(&mutex, &status), TELVO_SVC_OK);
          // Not atomic, so a lock that lets two threads in shows as a sum below 4 * 100.
          ++counter;
          mutex_unlock(&mutex, &status);
        }
      });
    }
    // Clearing joins the threads, so the mutex is no longer in use when it is destroyed and both
    // counters are final.
    threads.clear();
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(counter, 400);
    EXPECT_EQ(mutex_destroy(&mutex, &status), TELVO_SVC_OK);
  }
  bv_log_set_mask(BV_LOG_MASK_TRACE);
  EXPECT_REFUSED(mutex_destroy(&mutex, &status), TELVO_SVC_ERR_FAILED,
                 "mutex_destroy() state is not MUTEX_STATUS_READY 0\n");
}

TEST(VectorContexts, TakenOnesGiveZeroAndFailuresMinusOne) {
  standin::SetVectorContexts(4);
  // Asking for more than the four contexts gives 0 and takes none, since the next call, where 0
  // asks for all of them, still gets four. After that a request for one gives 0.
  EXPECT_EQ(bwe_reserve(5), 0);
  EXPECT_EQ(bwe_reserve(0), 4);
  EXPECT_EQ(bwe_reserve(1), 0);
  bwe_unreserve();
  EXPECT_EQ(standin::ReservedVectorContexts(), 0);

  standin::Fail(Call::kBweReserve);
  EXPECT_EQ(bwe_reserve(1), -1);
  // Having no contexts at all counts as a failure, unlike having them all taken.
  standin::SetVectorContexts(0);
  EXPECT_EQ(bwe_reserve(1), -1);
}

TEST(Statistics, TheMeanCountsWholeThousandsAndGoesToThePlainPrint) {
  debug_stats_t stats;
  initDebug(&stats);
  // With no samples the mean has to come out as 0, without a division by the count.
  logDebug("empty", &stats);
  EXPECT_EQ(stats.mean, 0u);
  // The samples count as 1, 2 and 0 thousands. Their sum of 3 over three samples gives 1, printed
  // as 1000, while min and max keep the full values.
  for (const uint32_t sample : {1001, 2999, 999}) addDebugVal(&stats, sample);

  bv_log_set_mask(BV_LOG_MASK_TRACE);
  test::LogCapture log;
  logDebug("label", &stats);
  const std::vector<standin::Message> messages = log.TakeMessages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2].text, "get_internal_ctx_logflag: Enter\n");
  EXPECT_EQ(messages[3].text, "cnt=3, min=999, mean=1000, max=2999\n");
  EXPECT_EQ(messages[3].route, standin::Message::kDebugV2);
  EXPECT_EQ(messages[3].level, 2);
}

TEST(Interpolation, ExtendsTheOuterSegmentsAndStaysInsideItsTables) {
  const float points[] = {1, 2, 4}, targets[] = {10, 20, 60};
  // Outside the points the nearest segment is prolonged: 0 gives 10 - 10 = 0, and 5 gives 60 + 20
  // = 80. These values are exact in a float, so they can be compared with ==.
  const float kCases[][2] = {{0, 0}, {1.5, 15}, {2, 20}, {3, 40}, {4, 60}, {5, 80}};
  for (const auto [x, y] : kCases) EXPECT_EQ(get_interpolated_target(x, points, targets, 3), y);
  EXPECT_TRUE(std::isnan(get_interpolated_target(NAN, points, targets, 3)));
  // One point has no slope, so its target is the answer. With no points the answer is 0 and the
  // null tables must not be read.
  EXPECT_EQ(get_interpolated_target(7, points, targets, 1), 10);
  EXPECT_EQ(get_interpolated_target(7, nullptr, nullptr, 0), 0);
}

// Collects the votes that helpers send, in order. The sink captures this, so the destructor has to
// remove it before another test votes.
class Power : public testing::Test {
 protected:
  using Requests = std::vector<kel_power_request_t>;

  Power() {
    standin::SetPowerVoteSink([this](const auto& vote) { requests_.push_back(vote.request); });
  }
  ~Power() override { standin::SetPowerVoteSink(nullptr); }

  // Leaves the list empty, so a check sees only the votes since the one before.
  Requests Take() { return std::exchange(requests_, {}); }

  test::LogCapture log_;

 private:
  Requests requests_;
};

TEST_F(Power, StartUpDerivesTheFiguresThatAreNotGiven) {
  constexpr uint64_t kMega = 1'000'000;
  // A core clock of 100 gives 100 per thread and twice that in total, and a bus clock of 500 gives
  // 500 * 16 = 8000 million bytes per second. A latency of 0 is raised to 1, a negative one falls
  // back to 1000, and a total of 0 counts as not given.
  const std::pair<std::vector<k7_attribute_t>, kel_power_mips_bw_t> kCases[] = {
      {{}, {true, 800, 1600, true, 4000 * kMega, 50, true, 1000}},
      {{{K7_ATTR_CORE_CLOCK_MHZ, 100}, {K7_ATTR_BUS_CLOCK_MHZ, 500}, {K7_ATTR_MAX_LATENCY_US, 0}},
       {true, 100, 200, true, 8000 * kMega, 50, true, 1}},
      {{{K7_ATTR_TOTAL_MIPS, 500}, {K7_ATTR_BUS_USAGE_PERCENT, 80}, {K7_ATTR_MAX_LATENCY_US, -5}},
       {true, 500, 500, true, 8000 * kMega, 80, true, 1000}},
      {{{K7_ATTR_MIPS_PER_THREAD, 300}, {K7_ATTR_BUS_MB_PER_SECOND, 2000}, {K7_ATTR_TOTAL_MIPS, 0}},
       {true, 300, 600, true, 2000 * kMega, 50, true, 1000}},
  };
  for (const auto& [attributes, clocks] : kCases) {
    EXPECT_EQ(initK7_with_attributes(attributes.data(), attributes.size(), K7_DCVS_UP_DOWN, true),
              TELVO_SVC_OK);
    // The whole list is compared, so the order is checked too, with the clocks last.
    EXPECT_EQ(Take(), (Requests{{.type = KEL_POWER_APPTYPE, .apptype = 4},
                                {.type = KEL_POWER_BWE, .bwe_power_on = true},
                                {.type = KEL_POWER_DCVS, .dcvs = {1, 1}},
                                {.type = KEL_POWER_MIPS_BW, .mips_bw = clocks}}));
  }
}

TEST_F(Power, StartUpStopsBeforeTheClocksAtABadAttributeOrAFailedDcvsVote) {
  // The DCVS vote must be the last one seen: the attributes are judged after it, and the clocks
  // are not voted once one of them is bad.
  const k7_attribute_t unknown = {k7_attribute_id_t{5}, 1};
  EXPECT_EQ(initK7_with_attributes(&unknown, 1, K7_DCVS_OFF, false), TELVO_SVC_ERR_BAD_ATTR);
  EXPECT_EQ(Take().back(), (kel_power_request_t{.type = KEL_POWER_DCVS, .dcvs = {0, 2}}));
  standin::Fail(Call::kPowerSet, 0, 2);
  EXPECT_EQ(initK7_with_attributes(&unknown, 1, K7_DCVS_UP_ONLY, false), uint32_t{KEL_EFAILED});
  EXPECT_EQ(Take().back(), (kel_power_request_t{.type = KEL_POWER_DCVS, .dcvs = {1, 2}}));
}

TEST_F(Power, SingleVotesFillTheirRequestAndMapAFailure) {
  // Flags given as 256 or 2 must arrive as true, although the low byte of 256 is empty. A latency
  // of 0 leaves the latency fields unset.
  const struct {
    uint32_t (*vote)();
    kel_power_request_t request;
    uint32_t failure;
  } kCases[] = {
      {[] { return vote_k7_latency(nullptr, 300); },
       {.type = KEL_POWER_MIPS_BW, .mips_bw = {.set_latency = true, .latency_us = 300}},
       TELVO_SVC_ERR_FAILED},
      {[] { return vote_k7_mcps_bw_latency(nullptr, 1, 2, 3, 4, 5); },
       {.type = KEL_POWER_MIPS_BW, .mips_bw = {true, 1, 2, true, 3, 4, true, 5}},
       KEL_EFAILED},
      {[] { return vote_k7_dcvs_v2(nullptr, 1, 1000, 2, 256, 3, 4, 5); },
       {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = {1, 2, true, 1000, true, 3, 4, 5}},
       TELVO_SVC_ERR_FAILED},
      {[] { return vote_k7_dcvs_v2(nullptr, 1, 0, 2, false, 3, 4, 5); },
       {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = {1, 2}},
       TELVO_SVC_ERR_FAILED},
      {vote_remove_sleep_latency,
       {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = {1, 4}},
       TELVO_SVC_ERR_FAILED},
      {[]() -> uint32_t { return vote_by_vcorner(nullptr, 259); },
       {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = {0, 16, false, 0, true, 7}},
       BV_FAILED},
      {[]() -> uint32_t { return vote_dma_clk_bw(nullptr, 9, 0, 8); },
       {.type = KEL_POWER_TRIMO, .trimo = {true, 9, false, {true, 8, 100}, {false, 0, 100}}},
       KEL_EFAILED},
      {[]() -> uint32_t { return vote_bwe_en(nullptr, 2); },
       {.type = KEL_POWER_BWE, .bwe_power_on = true},
       KEL_EFAILED},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.vote(), 0u);
    // The same vote is made again with the platform refusing it. The helpers differ in the code
    // they then return, so each row names its own.
    standin::Fail(Call::kPowerSet);
    EXPECT_EQ(c.vote(), c.failure);
    EXPECT_EQ(Take().back(), c.request);
  }
}

TEST_F(Power, ShutDownGoesOnAfterAFailure) {
  // Starts at ones, so the zeros expected below can only come from a request.
  standin::ClockRequest clocks = {1, 1, 1};
  standin::SetClockRequestSink([&](const standin::ClockRequest& request) { clocks = request; });
  standin::Fail(Call::kPowerRequest);
  // The failed power request is only logged: the clocks must still be given up and the BWE still
  // voted off.
  EXPECT_EQ(deinitK7(true), TELVO_SVC_OK);
  // The sink refers to a local variable, so it is removed before the test returns.
  standin::SetClockRequestSink(nullptr);
  EXPECT_EQ(clocks, (standin::ClockRequest{0, 0, -1}));
  EXPECT_EQ(Take(), Requests{{.type = KEL_POWER_BWE}});
  EXPECT_TRUE(log_.Printed("KEL_power_request FAILED, result 1\n"));
}

}  // namespace
