/*
 * Checks the downscale of an interleaved plane into one output plane per component, with a factor
 * of 1, 2, 4 or 8 that follows from the sizes in each direction. MakeParams turns Planes into
 * parameters, and Downscale queries the scratch size, provides that much and runs the vector path
 * or the twin. Both are compared with the plain model and with hand-worked planes. The other tests
 * cover bands on several threads, scratch sizes and refused arguments.
 */
#include "morza/kernels/image_plane_line_downscale/image_plane_line_downscale.h"
#include "tests/kernels/line_downscale_model.h"
#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;
using Params = image_plane_line_downscale_params_t;
using ScratchParams = image_plane_line_downscale_scratch_params_t;

constexpr uint32_t kFactors[] = {1, 2, 4, 8};
// Indexed by `twin`: false picks the vector path, true the reference.
constexpr std::array kPaths = {image_plane_line_downscale, image_plane_line_downscale_ref};

// An input of two bytes a pixel is 10-bit when it has one output.
Params MakeParams(const Plane& in, std::span<const Plane> out) {
  // Each component has its own output, so two bytes a pixel mean two 8-bit components with two
  // outputs, but one 10-bit sample with one. The outputs must share a shape, since just the first
  // is described. With a single output, front and back are the same plane.
  const uint32_t components = out.size();
  const bool ten_bit = in.desc()->bpp.num > components;
  return {*in.desc(),
          {{in.data()}, 1, components, ten_bit ? 10U : 8U},
          *out[0].desc(),
          {{out.front().data(), out.back().data()}, components, 1, 8},
          ten_bit};
}

// With a scratch of just the size that the query gives.
int Downscale(const Params& params, bool twin, const thread_info_t* threads = nullptr) {
  // The size depends on the path and the thread count, so the query must match the run below.
  const ScratchParams query = {params.in_desc.width,
                               params.in_desc.height,
                               params.in_layout.components_per_pix,
                               params.out_desc.width,
                               params.out_desc.height,
                               threads ? threads->num_threads : 1,
                               twin};
  uint32_t size = 0;
  EXPECT_EQ(image_plane_line_downscale_get_scratch_size(&query, &size), BV_OK);
  const Plane block({size, 1});
  const scratch_info_t scratch = {block.data(), size};
  return kPaths[twin](&params, &scratch, threads);
}

test::Kernel KernelOf(bool twin) {
  return [twin](const test::KernelCall& call) {
    return Downscale(MakeParams(call.in[0], call.out), twin, call.threads);
  };
}

TEST(LineDownscale, VectorPathMatchesTwinAndModel) {
  // Narrow rows, and rows whose vectors end on either side of each target's lane count.
  constexpr uint32_t kOutputWidths[] = {1, 2, 17, 18, 19, 34, 35, 65, 66, 67, 131};
  constexpr struct { uint32_t bpp, outputs; } kLayouts[] = {{1, 1}, {2, 1}, {2, 2}};

  test::KernelHarness harness("LineDownscaler");
  uint32_t turn = 0;
  for (const auto [bpp, outputs] : kLayouts) {
    for (const uint32_t across : kFactors) {
      for (const uint32_t width : kOutputWidths) {
        // The vertical factor, the height and both remainders take turns.
        const uint32_t down = kFactors[++turn % 4], height = 1 + turn % 3;
        // The remainder is smaller than the factor, so dividing and rounding up still gives the
        // wanted output size. A narrow output can then count as a smaller factor: turn 34 has
        // width 1 and factor 8, and 8 − 6 leaves 2 columns, which is factor 2.
        const test::PlaneShape in = {width * across - turn % 7 % across,
                                     height * down - turn % 5 % down, bpp};
        harness.ExpectSame({{in}, std::vector<test::PlaneShape>(outputs, {width, height})},
                           KernelOf(false), KernelOf(true), [](const test::KernelCall& call) {
                             test::LineDownscaleModel(MakeParams(call.in[0], call.out));
                             return BV_OK;
                           });
      }
    }
  }
}

TEST(LineDownscale, BandsOfBothPathsJoinWithoutASeam) {
  test::Workers workers(3);
  const thread_info_t more_than_workers = {workers.group(), 5};
  const Plane in({40, 83, 2}, test::Placement::kTight);
  // Tight rows leave no gaps, so the plane can be filled as one run of bytes.
  test::FillRandom({in.data(), 40 * 83 * 2}, 1);
  for (const uint32_t factor : kFactors) {
    // The heights round up to 83, 42, 21 and 11. For the factors above 1 the last window runs past
    // row 82 and must repeat it.
    const test::PlaneShape shape = {20, (83 + factor - 1) / factor};
    const Plane whole[] = {Plane(shape), Plane(shape)};
    ASSERT_EQ(Downscale(MakeParams(in, whole), /*twin=*/true), BV_OK);
    for (const bool twin : {false, true}) {
      const Plane banded[] = {Plane(shape), Plane(shape)};
      // Windows overlap, with 16 rows for a step of 8 at the largest factor, so a band has to read
      // input rows beyond its own share. One that stopped at its own edge would differ from the
      // single-threaded twin.
      ASSERT_EQ(Downscale(MakeParams(in, banded), twin, &more_than_workers), BV_OK);
      for (const int c : {0, 1}) EXPECT_EQ(banded[c].Samples(), whole[c].Samples()) << factor;
    }
  }
}

TEST(LineDownscale, TwinWeighsEachPositionInBothDirections) {
  const struct {
    uint32_t factor, start, divisor;  // `start`: of the second output's window.
    std::vector<int> weights;
  } kCases[] = {
      {2, 1, 8, {1, 3, 3, 1}},
      {4, 1, 64, {1, 3, 6, 10, 12, 12, 10, 6, 3, 1}},
      {8, 4, 512, {1, 3, 9, 19, 33, 51, 65, 75, 75, 65, 51, 33, 19, 9, 3, 1}},
  };
  for (const auto& [factor, start, divisor, weights] : kCases) {
    // Four outputs keep the second one's window clear of both edges: with factor 8 it covers
    // positions 4 to 19 of 32.
    const uint32_t length = 4 * factor;
    for (uint32_t at = 0; at < length; ++at) {
      // `at - start` is unsigned, so a position before the window wraps to a huge index and gets
      // weight 0.
      const int weight = at - start < weights.size() ? weights[at - start] : 0;
      for (const bool across : {true, false}) {
        const Plane in({across ? length : 1, across ? 1 : length}, test::Placement::kTight);
        const Plane out({across ? 4U : 1U, across ? 1U : 4U});
        // In the plane of one column, tight rows make index i the row i as well.
        for (uint32_t i = 0; i < length; ++i) in.data()[i] = i == at ? 255 : 0;
        ASSERT_EQ(Downscale(MakeParams(in, {&out, 1}), /*twin=*/true), BV_OK);
        // A single position at 255 reveals its own weight, rounded half up: 3 of 8 gives (765 + 4)
        // / 8 = 96.
        EXPECT_EQ(out.Samples()[1], (255 * weight + divisor / 2) / divisor) << factor << " " << at;
      }
    }
  }
}

TEST(LineDownscale, HandWorkedPlanes) {
  // With replicated edges, output 0 is (8 + 3 × 8 + 3 × 16 + 40) / 8 = 15 and output 2 is (80 + 3
  // × 160 + 3 × 160 + 160) / 8 = 150. The high bytes are taken without rounding, so 0x03FF gives
  // 0x03.
  const struct {
    const char* what;
    Plane in;
    test::PlaneShape out;
    std::vector<std::vector<int>> expected;
  } kCases[] = {
      {"replicated edges", Plane({5, 1}, {8, 16, 40, 80, 160}), {3, 1}, {{15, 67, 150}}},
      // The rows weigh 20, 12 and 32 of 64.
      {"3 to 1 is factor 4", Plane({1, 3}, {64, 128, 192}), {1, 1}, {{140}}},
      // The rows round to 1 and 0, whose mean rounds up; the mean of all four would not.
      {"each pass rounds", Plane({2, 2}, {1, 0, 0, 0}), {1, 1}, {{1}}},
      {"high bytes", Plane({2, 1, 2}, {0x03FF, 0xFFC0}, 2), {2, 1}, {{0x03, 0xFF}}},
      {"two components", Plane({2, 1, 2}, {10, 100, 20, 200}), {1, 1}, {{15}, {150}}},
  };
  for (const auto& [what, in, shape, expected] : kCases) {
    for (const bool twin : {false, true}) {
      std::vector<Plane> out;
      while (out.size() < expected.size()) out.emplace_back(shape);
      Params params = MakeParams(in, out);
      params.in_desc.bpp.denom = 3;  // Not read.
      ASSERT_EQ(Downscale(params, twin), BV_OK) << what;
      for (size_t c = 0; c < out.size(); ++c) EXPECT_EQ(out[c].Samples(), expected[c]) << what;
    }
  }
}

TEST(LineDownscale, EmptyPlanesNeedNoMemory) {
  const scratch_info_t none = {};
  const thread_info_t one_without_group = {nullptr, 1};
  for (const uint32_t height : {0, 4}) {
    // The plane pointers are NULL too, which is refused for planes that have pixels. One thread
    // needs no group.
    const Params params = {{0, height, {1, 1}}, {{}, 1, 1, 8}, {0, height / 2}, {{}, 1, 1, 8}};
    for (const auto path : kPaths) EXPECT_EQ(path(&params, &none, &one_without_group), BV_OK);
  }
}

TEST(LineDownscale, Refusals) {
  struct Call {
    Params p;
    scratch_info_t scratch;
    thread_info_t threads;
  };
  const auto ten_bit = [](Call& c, uint32_t bpp) {
    c.p.in_layout.bitwidth = 10;
    c.p.in_desc.bpp.num = bpp;
  };
  test::Workers workers(2), no_workers(0);
  // The valid call takes 100 × 10 to 50 × 5. A width of 11 would need a factor above 8. A width of
  // 34 needs more than 2, so factor 4 applies and asks for 25, while a height of 6 falls under
  // factor 2 and asks for 5. With 1U << 30 threads, the scratch needed must not wrap round to a
  // small size.
  const std::pair<std::function<void(Call&)>, const char*> kCases[] = {
      {[](Call& c) { c.scratch.ptr = nullptr; }, "NULL scratch buffer"},
      {[](Call& c) { c.p.out_desc.width = 0; }, "Zero output dimension"},
      {[](Call& c) { c.p.out_desc.width = 11; }, "horizontal scale factor"},
      {[](Call& c) { c.p.out_desc.height = 1; }, "vertical scale factor"},
      {[](Call& c) { c.threads.num_threads = 0; }, "at least 1"},
      {[](Call& c) { c.threads.thread_group = nullptr; },
       "check_thread_info_valid: Invalid thread info, thread_group may not be NULL"},
      {[](Call& c) { c.p.out_desc.width = 34; },
       "34 is not consistent with the required output width: 25"},
      {[](Call& c) { c.p.out_desc.height = 6; },
       "6 is not consistent with the required output height: 5"},
      {[](Call& c) { c.scratch = {}; }, "Not enough scratch space provided (0 bytes)"},
      {[](Call& c) { c.threads.num_threads = 1U << 30; }, "Not enough scratch"},
      {[](Call& c) { c.p.in_layout.components_per_pix = 0; }, "number of input components"},
      {[](Call& c) { c.p.out_layout.num_planes = 1; }, "equal to the number of output planes"},
      {[](Call& c) { c.p.in_layout.planes[0] = nullptr; }, "Invalid input plane pointers"},
      {[](Call& c) { c.p.out_layout.planes[1] = nullptr; }, "buffer at index 1 is NULL"},
      {[](Call& c) { c.p.in_layout.num_planes = 0; }, "only process one input plane"},
      {[](Call& c) { c.p.out_layout.components_per_pix = 2; }, "interleaved output planes"},
      {[](Call& c) { c.p.in_layout.bitwidth = 9; }, "input bitwidth value: 9"},
      {[](Call& c) { c.p.out_layout.bitwidth = 10; }, "output bitwidth value: 10"},
      {[&](Call& c) { ten_bit(c, 2); }, "same as the bpp"},
      {[&](Call& c) { ten_bit(c, 4); }, "only supported for 1 packed input component"},
      {[&](Call& c) {
         // One 10-bit component is a valid layout, so the refusal rests on `downshift_in`, which
         // MakeParams set to false for the two 8-bit components.
         ten_bit(c, 2);
         c.p.in_layout.components_per_pix = c.p.out_layout.num_planes = 1;
       },
       "downshift_in to false"},
      {[](Call& c) { c.p.downshift_in = true; }, "downshift_in to true"},
      {[&](Call& c) { c.threads.thread_group = no_workers.group(); },
       "image_plane_line_downscale_mt: Failed to execute on thread group.\n"},
  };

  const Plane in({100, 10, 2}), out[] = {Plane({50, 5}), Plane({50, 5})}, block({4096, 1});
  // The scratch must suffice for both paths, or the case without workers would stop at the size
  // check and never reach the thread group.
  const Call valid = {MakeParams(in, out), {block.data(), 4096}, *workers.info()};
  std::fill_n(out[0].data(), 50, 0);
  // Compared again after the refusals, so a path that wrote before it refused would show.
  const std::vector<int> untouched = out[0].Samples();
  for (const auto path : kPaths) {
    EXPECT_REFUSED(path(nullptr, &valid.scratch, nullptr), BV_FAILED, "NULL line based downscale");
    EXPECT_REFUSED(path(&valid.p, nullptr, nullptr), BV_FAILED, "NULL scratch info");
    for (const auto& [spoil, message] : kCases) {
      Call call = valid;
      spoil(call);
      EXPECT_REFUSED(path(&call.p, &call.scratch, &call.threads), BV_FAILED, message);
    }
  }
  EXPECT_EQ(out[0].Samples(), untouched);
}

TEST(LineDownscale, ScratchCountsFromItsFirstAlignedByte) {
  const Plane in({128, 4}), out({128, 2}), block({128 + 512, 1});
  const Params params = MakeParams(in, {&out, 1});
  // Starting one byte in, the scratch loses 127 bytes up to the next multiple of 128. The 512 left
  // are 128 columns × the 4 rows that factor 2 weighs, so 639 is the least that passes.
  scratch_info_t scratch = {block.data() + 1, 127 + 512};
  EXPECT_EQ(image_plane_line_downscale(&params, &scratch, nullptr), BV_OK);
  --scratch.size;
  EXPECT_REFUSED(image_plane_line_downscale(&params, &scratch, nullptr), BV_FAILED,
                 "(638 bytes) (require 639bytes)");
}

TEST(LineDownscale, ScratchQueries) {
  constexpr auto kExact = image_plane_line_downscale_get_scratch_size;
  constexpr auto kLargest = image_plane_line_downscale_get_max_scratch_size;
  constexpr uint32_t kUntouched = 77;
  // 15360 is 1920 columns × 2 components × the 4 rows of factor 2, and 30720 is 1920 × the 16 rows
  // of factor 8. The twin's sizes carry the thread count as a factor, 3 and 2 here. Two refusals
  // sit right at the 32-bit limit: 65536 × 65536 and (1U << 28) × 16 are both 2^32.
  const struct {
    decltype(kExact) query;
    ScratchParams params;
    uint32_t size;
    const char* message = nullptr;  // Of a refusal.
  } kCases[] = {
      {kExact, {1920, 1080, 2, 960, 540, 1, false}, 15360},
      {kExact, {1920, 1080, 2, 960, 540, 3, true}, 3 * 1036800},
      {kExact, {129, 9, 1, 129, 2, 2, true}, 256 * 16 * 2},
      {kLargest, {1920, 1080, 1, 0, 0, 1, false}, 30720},
      {kLargest, {1920, 1080, 1, 0, 0, 1, true}, 1920 * 1080},
      {kExact, {8, 8, 3, 4, 4, 1, false}, kUntouched, "number of interleaved components"},
      {kExact, {0, 8, 1, 4, 4, 1, false}, kUntouched, "Zero output width"},
      {kExact, {8, 8, 1, 4, 0, 1, false}, kUntouched, "Zero output height"},
      {kExact, {8, 9, 1, 4, 1, 1, false}, kUntouched, "vertical scale factor"},
      {kExact, {9, 8, 1, 1, 4, 1, true}, kUntouched, "horizontal scale factor"},
      {kExact, {65536, 65536, 1, 65536, 65536, 1, true}, kUntouched, "Unable to determine"},
      {kLargest, {1U << 28, 64, 1, 0, 0, 1, false}, kUntouched, "scratch size for factor: 8"},
  };
  for (const auto& [query, params, expected, message] : kCases) {
    uint32_t size = kUntouched;
    if (message) {
      EXPECT_REFUSED(query(&params, &size), BV_FAILED, message);
    } else {
      EXPECT_EQ(query(&params, &size), BV_OK);
    }
    // A refused query must leave the size as it was.
    EXPECT_EQ(size, expected);
  }
  for (const auto query : {kExact, kLargest}) {
    // Both arguments are NULL, and the parameters are reported first.
    EXPECT_REFUSED(query(nullptr, nullptr), BV_FAILED, "NULL scratch parameters");
    EXPECT_REFUSED(query(&kCases[0].params, nullptr), BV_FAILED, "NULL scratch size variable");
  }
}

TEST(LineDownscale, OutputDimensionRoundsUp) {
  uint32_t dim = 0;
  // Adding 7 before the division would wrap UINT32_MAX to 6 and give 0, so the rounding up has to
  // avoid that sum.
  EXPECT_EQ(image_plane_line_downscale_get_out_dim(UINT32_MAX, 8, &dim), BV_OK);
  EXPECT_EQ(dim, 1U << 29);
  EXPECT_REFUSED(image_plane_line_downscale_get_out_dim(9, 3, &dim), BV_FAILED,
                 "Invalid downscale");
  EXPECT_REFUSED(image_plane_line_downscale_get_out_dim(9, 2, nullptr), BV_FAILED, "NULL output");
}

}  // namespace
