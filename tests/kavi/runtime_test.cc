// The runtime stand-in, through the adapter.
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/kavi_backend/results.h"
#include "tests/kavi/kavi_fixtures.h"
#include "tests/support/kernel_harness.h"

namespace test {
namespace {

using kavi::Convolution;

// Of each magnitude up to 2^bits, with biases that centre the results.
void SetRandomWeights(Convolution& convolution, int bits, uint32_t seed) {
  FillRandom({reinterpret_cast<uint8_t*>(convolution.weights), sizeof convolution.weights}, seed);
  for (uint32_t c = 0; c < convolution.depth; ++c) {
    // Once shifted down by kShift, a weighted sum of 0 lands at 128 or above, near the middle of a
    // byte. The 500 per channel sets the channels apart.
    convolution.bias[c] = (128 << Convolution::kShift) + c * 500;
    for (auto& row : convolution.weights[c]) {
      // The shift keeps the sign: 9 bits leave -512 to 511, and 15 bits the full range of int16_t.
      for (int16_t& weight : row) weight >>= 15 - bits;
    }
  }
}

std::vector<uint8_t> Convolve(const Convolution& convolution, const Tensor& in) {
  const int height = in.desc.shape.height, width = in.desc.shape.width;
  // The window starts this far ahead of its step: 2 for size 5 by 1 and for size 6 by 2, and 0 for
  // size 2 by 2.
  const int size = convolution.size, stride = convolution.stride, margin = (size - stride) / 2;
  std::vector<uint8_t> out;
  // An incomplete last step gives no output, so 37 rows by 2 make 18, as in the out_dims of
  // Published.
  for (int top = 0; top + stride <= height; top += stride) {
    for (int left = 0; left + stride <= width; left += stride) {
      for (uint32_t c = 0; c < convolution.depth; ++c) {
        int sum = convolution.bias[c];
        for (int i = 0; i < size * size; ++i) {
          // Taps outside the picture take the nearest edge pixel; with a 1 × 1 input and size 5,
          // all 25 read the same one.
          const int y = std::clamp(top - margin + i / size, 0, height - 1);
          const int x = std::clamp(left - margin + i % size, 0, width - 1);
          // Reads the first of three channels, so the random values in the other two must not
          // affect the result.
          sum += convolution.weights[c][i / size][i % size] * in.bytes[(y * width + x) * 3];
        }
        // The shift rounds down, below 0 as well, and the clamp comes after it.
        out.push_back(std::clamp(sum >> Convolution::kShift, 0, 255));
      }
    }
  }
  return out;
}

TEST(KaviRuntime, ConvolvesExactlyOnEveryTarget) {
  const struct {
    uint32_t height, width, size, stride, depth;
    int weight_bits;
    uint8_t contexts;
  } kCases[] = {
      {1, 1, 5, 1, 4, 9, 8},    {35, 67, 5, 1, 4, 9, 8}, {3, 513, 5, 1, 4, 9, 1},
      {17, 259, 5, 1, 9, 9, 2}, {4, 15, 3, 1, 9, 9, 0},  {2, 2, 6, 2, 9, 9, 8},
      {37, 75, 6, 2, 9, 9, 8},  {4, 518, 6, 2, 9, 9, 1}, {6, 512, 2, 2, 4, 9, 1},
      {8, 40, 6, 2, 9, 15, 1},  {8, 40, 5, 1, 4, 15, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - kCases);
    standin::SetVectorContexts(c.contexts);
    Published published(c.height, c.width, c.size, c.stride, c.depth);
    SetRandomWeights(published.convolution(), c.weight_bits, c.width);
    Model model(published.desc);
    FillRandom(model.in.bytes, c.height);
    const std::vector<uint8_t> expected = Convolve(published.convolution(), model.in);
    ForEachTarget([&] {
      // Wipes out the result of the target before, which could otherwise pass as this one's.
      FillRandom(model.out.bytes, 0);
      ASSERT_EQ(model.Run("conv"), BV_OK);
      EXPECT_EQ(model.out.bytes, expected);
    });
  }
}

TEST(KaviRuntime, ServesUsersThatComeAndGoOnSeveralThreads) {
  standin::SetVectorContexts(4);
  // Each thread loads and unloads five models in turn, so that loads on one can overlap runs on
  // another. Frame seeds such as 100 to 109 and 200 to 209 don't meet, so outputs mixed up between
  // threads would differ from what Convolve gives.
  const auto use = [](uint32_t seed) {
    Published published(70, 9);
    SetRandomWeights(published.convolution(), 9, seed);
    for (int visit = 0; visit < 5; ++visit) {
      Model model(published.desc);
      for (uint32_t frame = 0; frame < 10; ++frame) {
        FillRandom(model.in.bytes, seed + frame);
        ASSERT_EQ(model.Run("conv"), BV_OK);
        ASSERT_EQ(model.out.bytes, Convolve(published.convolution(), model.in));
      }
    }
  };
  // The destructors join, so the test waits for all three threads.
  const std::jthread threads[] = {std::jthread(use, 100), std::jthread(use, 200),
                                  std::jthread(use, 300)};
}

TEST(KaviRuntime, RefusesAMalformedContext) {
  void (*const kFaults[])(Published&) = {
      [](Published& p) { p.desc.context_binary_size = 3; },
      [](Published& p) { --p.desc.context_binary_size; },
      [](Published& p) { ++p.context.header.magic; },
      [](Published& p) { p.context.header.num_graphs += 1 << 30; },  // The size wraps in 32 bits.
      [](Published& p) { std::memset(p.context.graphs[1].name, 'x', sizeof kavi::Graph::name); },
      [](Published& p) { p.context.graphs[1].operation = {}; },
      [](Published& p) { p.convolution().size = 7; },
      [](Published& p) { p.convolution().size = 4; },
      [](Published& p) { p.convolution().stride = 3; },
      [](Published& p) { p.convolution().depth = 10; },
      [](Published& p) { p.convolution().bias[3] = INT32_MAX; },
      [](Published& p) { p.blocking().activity_floor = 0; },
      [](Published& p) { p.blocking().half_ratio = 1; },
  };
  // Serves all the loads, so a refused one must leave it fit for the next.
  User user;
  for (const auto& spoil : kFaults) {
    SCOPED_TRACE(&spoil - kFaults);
    // Made afresh, so that one fault is tested at a time.
    Published published;
    spoil(published);
    bv_kavi_module_t module;
    EXPECT_REFUSED(bv_kavi_load_module(&user, &published.desc, &module), kavi::kMalformedContext,
                   "static_ctx.kavi_fptrs.context_create_from_binary");
  }
}

TEST(KaviRuntime, FindsGraphsByNameAndChecksTheirTensors) {
  Published published;
  // Comes before the load, as Model sizes its output from these dims. An output of 1 × 1 × 1 suits
  // "blocking" but not "conv", so one model shows both outcomes.
  std::ranges::fill(published.out_dims, 1);
  Model model(published.desc);
  EXPECT_EQ(model.Run("blocking"), BV_OK);
  // The start of a name is not a match.
  EXPECT_REFUSED(model.Run("block"), kavi::kNoSuchGraph, "graph_retrieve");
  EXPECT_REFUSED(model.Run("conv"), kavi::kTensorMismatch, "graph_execute");

  // In order: an output too large for "blocking", an input of the wrong depth, an output with
  // height and width exchanged at an equal byte count, and an input 8 high, which "blocking"
  // refuses although it takes 12.
  const std::pair<void (*)(Published&), const char*> kMismatches[] = {
      {[](Published&) {}, "blocking"},
      {[](Published& p) { p.in_dims[3] = 1; }, "conv"},
      {[](Published& p) { std::swap(p.out_dims[1], p.out_dims[2]); }, "conv"},
      {[](Published& p) { p.in_dims[1] = 8, std::ranges::fill(p.out_dims, 1); }, "blocking"},
  };
  for (const auto& [spoil, graph] : kMismatches) {
    Published spoilt;
    spoil(spoilt);
    // The load itself must succeed; the mismatch shows when the graph runs.
    EXPECT_REFUSED(Model(spoilt.desc).Run(graph), kavi::kTensorMismatch, "graph_execute");
  }
}

}  // namespace
}  // namespace test
