/*
 * Checks the fill that repeats the edge pixels of an area into the border around it, in a vector
 * form, a plain twin and safe forms that also know the outer plane. A Call turns a Plane, an area
 * and a border into the arguments of either form, and its Run writes straight into the memory of
 * that Plane, where the tests read the samples back. Expected values come from hand-worked planes,
 * from the twin and from the messages of refused calls.
 */
#include "morza/kernels/image_plane_edge/image_plane_edge.h"

#include "tests/support/kernel_harness.h"

namespace {

using test::Plane;
using Config = image_plane_edge_config_t;

constexpr auto kReplicate = IMAGE_PLANE_EDGE_CONDITION_REPLICATE;
constexpr const char* kInternalError = "Internal error when processing reference\n";

struct Area {
  uint32_t x, y, width, height;
};

// A call that fills the border around `area` of a plane.
struct Call {
  // The area keeps the stride of the whole plane, since its rows lie inside the plane's rows. Its
  // first byte is `y` rows down and `x` × bpp.num bytes in.
  Call(const Plane& plane, Area area, Config border)
      : outer_desc(*plane.desc()),
        inner_desc{area.width, area.height, outer_desc.bpp, outer_desc.stride},
        outer(plane.data()),
        inner(plane.Row(area.y).data() + area.x * outer_desc.bpp.num),
        origin{area.x, area.y},
        config(border) {}

  // This form gets no outer plane, so the caller must leave room for the whole border.
  int Run(decltype(image_plane_edge_apply)* apply, const thread_info_t* threads = nullptr) const {
    return apply(&inner_desc, inner, &config, 0, threads);
  }
  // The outer plane and the origin let this form cut the border where the plane ends.
  int Run(decltype(image_plane_edge_apply_safe)* apply) const {
    return apply(&inner_desc, inner, &outer_desc, outer, &config, origin, 0, nullptr);
  }

  // Members are initialised in this order, and `inner_desc` and `inner` read `outer_desc`, so it
  // must stay first.
  image_plane_desc_t outer_desc, inner_desc;
  uint8_t *outer, *inner;
  uint32_t origin[2];
  Config config;
};

TEST(EdgeFill, RepeatsUnitsInPhaseWithThePlane) {
  // With an extent of 3, the unit 1 2 3 is laid leftwards from the area and 3 4 5 rightwards. Four
  // columns take one whole unit and the nearest byte of another.
  const Plane bytes({13, 1}, {0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0});
  ASSERT_EQ(Call(bytes, {4, 0, 5, 1}, {kReplicate, 0, 0, 4, 4, 3}).Run(image_plane_edge_apply_ref),
            BV_OK);
  EXPECT_EQ(bytes.Samples(), (std::vector{3, 1, 2, 3, 1, 2, 3, 4, 5, 3, 4, 5, 3}));

  // The extent counts pixels, not bytes: 2 covers two 16-bit samples. The left border of one pixel
  // takes the nearer half of 300 400.
  const Plane words({7, 1, 2}, {0, 300, 400, 500, 0, 0, 0}, 2);
  ASSERT_EQ(Call(words, {1, 0, 3, 1}, {kReplicate, 0, 0, 1, 3, 2}).Run(image_plane_edge_apply_ref),
            BV_OK);
  EXPECT_EQ(words.Samples(2), (std::vector{400, 300, 400, 500, 400, 500, 400}));
}

TEST(EdgeFill, TheSafeFormFillsCornersAndStopsAtTheOuterPlane) {
  for (const auto apply : {image_plane_edge_apply_safe, image_plane_edge_apply_safe_ref}) {
    const Plane plane({5, 4}, {0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0});
    // Borders go top, bottom, left, right. One row lies above the area and one column to its
    // right, so both 9s are cut to 1.
    EXPECT_EQ(Call(plane, {2, 1, 2, 2}, {kReplicate, 9, 0, 1, 9, 1}).Run(apply), BV_OK);
    EXPECT_EQ(plane.Samples(),
              (std::vector{0, 1, 1, 2, 2, 0, 1, 1, 2, 2, 0, 3, 3, 4, 4, 0, 0, 0, 0, 0}));
    // A border of UINT32_MAX must be cut without wrapping. The plane still holds the first fill,
    // and its last sample stays 0 because the right border is now 0.
    EXPECT_EQ(Call(plane, {2, 1, 2, 2}, {kReplicate, 0, UINT32_MAX, UINT32_MAX, 0, 1}).Run(apply),
              BV_OK);
    EXPECT_EQ(plane.Samples(),
              (std::vector{0, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 3, 3, 3, 4, 0}));
  }
}

TEST(EdgeFill, MatchesItsTwin) {
  constexpr std::pair<uint32_t, uint32_t> kUnits[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4},
                                                      {2, 1}, {2, 2}, {3, 1}, {4, 1}};
  // The extent, the last field, is left out here and set for each unit below.
  constexpr Config kBorders[] = {{kReplicate, 0, 1, 0, 1},
                                 {kReplicate, 2, 0, 5, 0},
                                 {kReplicate, 3, 5, 30, 31},
                                 {kReplicate, 1, 1, 263, 134}};
  test::KernelHarness harness("Repeat");
  for (const auto& [bpp, extent] : kUnits) {
    for (Config config : kBorders) {
      config.extent = extent;
      // The area starts where the left and top borders end, so area and borders cover `whole`
      // exactly: the third border gives 30 + 9 + 31 = 70 columns and 3 + 2 + 5 = 10 rows.
      const Area area = {config.left, config.top, 9, 2};
      const auto fill = [&](decltype(image_plane_edge_apply)* apply) {
        return [=](const test::KernelCall& call) {
          return Call(call.out[0], area, config).Run(apply, call.threads);
        };
      };
      const test::PlaneShape whole = {area.x + area.width + config.right,
                                      area.y + area.height + config.bottom, bpp};
      harness.ExpectSame({{}, {whole}}, fill(image_plane_edge_apply),
                         fill(image_plane_edge_apply_ref));
    }
  }
}

TEST(EdgeFill, RefusesBadArguments) {
  // Each entry spoils one field of a valid call. An inner width of UINT32_MAX would end at column
  // 1 + UINT32_MAX, which wraps to 0 in 32 bits, yet must count as outside. An extent of 1u << 31
  // likewise wraps to 0 bytes at 2 bytes a pixel, and an extent of 3 makes a unit of 6 bytes.
  const std::pair<void (*)(Call&), const char*> kCases[] = {
      {[](Call& c) { c.outer_desc.bpp.denom = 2; }, "check_valid_plane_desc: Unsupported bpp"},
      {[](Call& c) { c.inner_desc.bpp.num = 1; }, "set_edge_params_safe: The outer plane bpp.num"},
      {[](Call& c) { c.inner_desc.stride = 64; }, "stride must match"},
      {[](Call& c) { c.origin[0] = 0; }, "Failed to align inner plane origin"},
      {[](Call& c) { c.inner_desc.height = 4; }, "not contained"},
      {[](Call& c) { c.inner_desc.width = UINT32_MAX; }, "not contained"},
      {[](Call& c) { c.inner_desc.bpp.denom = 3; }, "denom must be 1 but got 3\n"},
      {[](Call& c) { c.config.condition = image_plane_edge_condition_t{1}; }, "condition 1\n"},
      {[](Call& c) { c.config.extent = 0; }, "Unsupported edge byte extent\n"},
      {[](Call& c) { c.config.extent = 3; }, "Unsupported edge byte extent\n"},
      {[](Call& c) { c.config.extent = 1u << 31; }, "Unsupported edge byte extent\n"},
      {[](Call& c) { c.inner_desc.width = 1; }, "check_valid_edge_config: Unsupported resolution"},
      {[](Call& c) { c.inner_desc.height = 0; }, "Unsupported resolution\n"},
  };
  const Plane plane({4, 4, 2});
  const Call valid(plane, {1, 1, 2, 2}, {kReplicate, 1, 1, 1, 1, 2});
  for (const auto& [spoil, message] : kCases) {
    // A fresh copy keeps the faults from adding up, though the copies all point into the same
    // plane.
    Call call = valid;
    spoil(call);
    EXPECT_REFUSED(call.Run(image_plane_edge_apply_safe), BV_FAILED, message);
    EXPECT_REFUSED(call.Run(image_plane_edge_apply_safe_ref), BV_FAILED, message);
  }

  const image_plane_desc_t* desc = plane.desc();
  EXPECT_REFUSED(image_plane_edge_apply(nullptr, valid.inner, &valid.config, 0, nullptr), BV_FAILED,
                 "check_valid_plane_desc: Received NULL args\n");
  EXPECT_REFUSED(image_plane_edge_apply(desc, valid.inner, nullptr, 0, nullptr), BV_FAILED,
                 "check_valid_edge_config: Received NULL args\n");
  EXPECT_REFUSED(image_plane_edge_apply(desc, nullptr, &valid.config, 0, nullptr), BV_FAILED,
                 "check_valid_plane_ptr: Received NULL args\n");
  EXPECT_REFUSED(image_plane_edge_apply_safe(desc, valid.outer, desc, valid.outer, &valid.config,
                                             nullptr, 0, nullptr),
                 BV_FAILED, "set_edge_params_safe: Received NULL args\n");

  test::Workers none(0);
  // `none.info()` is refused for its thread count. With a count of 1 the same group passes that
  // check and fails when it is asked to run.
  const thread_info_t no_workers = {none.group(), 1};
  EXPECT_REFUSED(valid.Run(image_plane_edge_apply_ref, none.info()), BV_FAILED, "at least 1");
  EXPECT_REFUSED(valid.Run(image_plane_edge_apply, &no_workers), BV_FAILED,
                 "run: Failed to execute on thread group\n");
}

TEST(EdgeFill, ReturnsAtOnceWithoutABorder) {
  // A loop over these rows would take over four billion steps, so the call must see that there is
  // nothing to fill before it starts.
  const image_plane_desc_t empty = {0, UINT32_MAX, {1, 1}, 0};
  const Config none = {kReplicate, 0, 0, 0, 0, 1};
  uint8_t plane = 0;
  for (const auto apply : {image_plane_edge_apply, image_plane_edge_apply_ref}) {
    EXPECT_AT_ONCE(apply(&empty, &plane, &none, 0, nullptr), BV_OK);
  }
}

TEST(EdgeFill, AnEmptyPlaneHasNoEdgeToRepeat) {
  const Plane plane({4, 4});
  const struct {
    Area area;
    Config border;
    int vector, twin;
  } kCases[] = {
      {{1, 1, 0, 2}, {kReplicate, 1, 0, 0, 0, 1}, BV_FAILED, BV_FAILED},  // Rows without columns.
      {{1, 1, 2, 0}, {kReplicate, 0, 0, 1, 0, 1}, BV_OK, BV_FAILED},      // A side without rows.
      {{1, 1, 2, 0}, {kReplicate, 0, 0, 0, 0, 1}, BV_OK, BV_OK},          // Neither rows nor sides.
  };
  for (const auto& c : kCases) {
    const Call call(plane, c.area, c.border);
    for (const auto& [apply, result] :
         {std::pair(&image_plane_edge_apply, c.vector), {&image_plane_edge_apply_ref, c.twin}}) {
      test::LogCapture log;
      EXPECT_EQ(call.Run(apply), result);
      // A failure must log this one line and a success nothing.
      EXPECT_EQ(log.Take(), result == BV_OK ? "" : kInternalError);
    }
  }
}

}  // namespace
