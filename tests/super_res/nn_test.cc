// The network stage, over a network library that publishes what each test needs.
#include <deque>
#include <optional>

#include "morza/super_res/super_res_nn.h"
#include "platform/networks/byte_tensor.h"
#include "platform/networks/super_res_weights.h"
#include "tests/super_res/fake_networks.h"
#include "tests/support/fixtures.h"
#include "tests/support/library.h"

namespace {

using standin::Call;

constexpr super_res_nn_open_params_t kBy2 = {32, 16, 64, 32};
constexpr kavi::SerializedContext<1> kContext = {.graphs = {networks::kNetworks[0].graph}};

// Holds the fake library open during the test. `published` points into it and must not be used
// once `library` is reset. The constructor's assignment leaves no descriptors and a count of 0.
class Nn : public testing::Test {
 protected:
  Nn() {
    published = library.emplace(FAKE_NETWORKS_PATH).Find<FakeNetworks>("fake_networks");
    *published = {SUPER_RES_NETWORKS_API_VERSION};
    EXPECT_EQ(super_res_nn_init(&ctx), SUPER_RES_OK);
  }

  ~Nn() override {
    // The stage gives up its handle first and the test its own next, so a library that is still
    // loaded after that means a leaked handle.
    super_res_nn_destroy(&ctx);
    library.reset();
    EXPECT_FALSE(test::IsLoaded(SUPER_RES_NETWORKS_LIB_NAME)) << "Left open.";
  }

  // A model by 2, whose output offset tells its index.
  super_res_nn_module_desc_t& Publish(uint32_t width, uint32_t height, uint32_t cost,
                                      uint32_t quality_3 = 0) {
    Tensors& t = tensors_.emplace_back(Tensors{{1, height, width, 3}, {1, height, width, 4}});
    t.in = networks::ByteTensor(t.in_dims, 1);
    // `descs_` has not grown yet, so its size is the index of the model being added.
    t.out = networks::ByteTensor(t.out_dims, 0.5, descs_.size());
    descs_.push_back({{&kContext, sizeof kContext, &t.in, 1, &t.out, 1},
                      kContext.graphs[0].name,
                      width,
                      height,
                      2,
                      1,
                      cost,
                      quality_3});
    // Growing `descs_` may have moved it, so the pointer is published afresh. For the same reason
    // the returned reference holds until the next Publish.
    published->descs = descs_.data();
    published->count = descs_.size();
    return descs_.back();
  }

  // The models must be loaded before the stage can open, and the tensors take their shapes from
  // the opened stage.
  void Open() {
    ASSERT_EQ(super_res_nn_load_modules(&ctx), SUPER_RES_OK);
    ASSERT_EQ(super_res_nn_open(&ctx, &kBy2), SUPER_RES_OK);
    super_res_nn_tensor_config_t configs[SUPER_RES_NN_NUM_TENSORS];
    ASSERT_EQ(super_res_nn_get_tensor_configs(&ctx, configs), SUPER_RES_OK);
    const image_tensor_buf_t in_buf = {in_bytes_.data(), in_bytes_.size()};
    const image_tensor_buf_t out_buf = {out_bytes_.data(), out_bytes_.size()};
    ASSERT_EQ(image_tensor_init(&in, &configs[0].desc, &in_buf), BV_OK);
    ASSERT_EQ(image_tensor_init(&out, &configs[1].desc, &out_buf), BV_OK);
  }

  // The result of the run is returned unchecked, so that a test can expect a refusal. After a
  // success the offset in `quant` tells which model ran.
  int Process(uint32_t quality) {
    const super_res_nn_ctrls_t ctrls = {quality};
    EXPECT_EQ(super_res_nn_set_ctrls(&ctx, &ctrls), SUPER_RES_OK);
    return super_res_nn_process(&ctx, &in, &out, &quant);
  }

  std::optional<test::Library> library;
  FakeNetworks* published;
  super_res_nn_ctx_t ctx;
  image_tensor_t in, out;
  nn_quant_params_t quant = {};

 private:
  struct Tensors {
    networks::Dims in_dims, out_dims;
    kavi_tensor_t in, out;
  };

  // The descriptors point at these tensors. A deque does not move its elements when it grows at
  // the end, as a vector may.
  std::deque<Tensors> tensors_;
  std::vector<super_res_nn_module_desc_t> descs_;
  test::Buffer in_bytes_{1 << 16}, out_bytes_{1 << 16};
};

// Indices 0 to 3 cost least but cannot serve 32 × 16 by 2: too narrow, too low, the wrong factor,
// and a quality_3 that is neither 0 nor 1. Of the others, 4 costs more than 5, which wins its tie
// with 6, and 7 serves quality 3 despite its cost.
TEST_F(Nn, RunsTheFirstOfTheCheapestModelsThatServe) {
  Publish(30, 48, /*cost=*/1);
  Publish(64, 14, 1);
  Publish(64, 48, 1).scale_num = 3;
  Publish(64, 48, 1, /*quality_3=*/2);
  Publish(64, 48, 6);
  Publish(64, 48, 5);
  Publish(64, 48, 5);
  Publish(64, 48, 9, /*quality_3=*/1);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(out.desc.shape, (image_tensor_shape_t{48, 64, 4}));
  // Going back from quality 3 to 2 shows that the stage changes models without being reopened.
  for (const auto& [quality, index] : {std::pair{0, 5}, {3, 7}, {2, 5}}) {
    EXPECT_EQ(Process(quality), SUPER_RES_OK);
    EXPECT_EQ(quant.offset, index);
    EXPECT_EQ(quant.scale, 0.5);
  }
  EXPECT_EQ(super_res_nn_process(&ctx, &in, &out, nullptr), SUPER_RES_OK);
}

TEST_F(Nn, StaysOpenWhenModelAndTensorsDisagree) {
  Publish(64, 48, 1);
  Publish(64, 32, 1, /*quality_3=*/1);
  ASSERT_NO_FATAL_FAILURE(Open());
  // The tensors were made for the 64 × 48 model, and quality 3 leads to the one of 64 × 32. The
  // next call works, so the refusal leaves the stage usable.
  EXPECT_REFUSED(Process(3), SUPER_RES_FAILED, "New module found does not match");
  EXPECT_EQ(Process(0), SUPER_RES_OK);
  // Asking for a stride is refused even when it is the one that the tensor already has.
  out.desc.layout.stride = out.stride;
  EXPECT_REFUSED(Process(0), SUPER_RES_FAILED, "Received non-compliant output tensor");
}

TEST_F(Nn, LoadsALibraryWithoutModelsButCannotOpen) {
  ASSERT_EQ(super_res_nn_load_modules(&ctx), SUPER_RES_OK);
  EXPECT_REFUSED(super_res_nn_open(&ctx, &kBy2), SUPER_RES_FAILED, "Unsupported open params");
}

TEST_F(Nn, RefusesAFaultyLibrary) {
  published->count = 1;
  EXPECT_REFUSED(super_res_nn_load_modules(&ctx), SUPER_RES_FAILED, "Invalid network descriptor");
  Publish(64, 48, 1);
  Publish(2561, 48, 1);
  EXPECT_REFUSED(super_res_nn_load_modules(&ctx), SUPER_RES_FAILED,
                 "load_modules: Failed to load model by_2, resolution larger than maximum allowed");
  // The oversized model is still published, so this message shows that the version is checked
  // before the models.
  ++published->version;
  EXPECT_REFUSED(super_res_nn_load_modules(&ctx), SUPER_RES_FAILED, "Incompatible API version");
}

TEST_F(Nn, RefusesALibraryThatIsMissingOrLacksAnEntry) {
  const auto load = [&] { return super_res_nn_load_modules(&ctx); };
  library.reset();
  EXPECT_REFUSED(
      test::WithoutLibraries(load), SUPER_RES_FAILED,
      "load_nn_modules_desc_grp: Failed to load networks lib libtelvo_morza_networks.so");
  library.emplace(FAKE_NETWORKS_WITHOUT_VERSION_PATH);
  EXPECT_REFUSED(load(), SUPER_RES_FAILED,
                 "Unable to access symbol [super_res_networks_get_api_version]. Error: ");
}

TEST_F(Nn, LoadsAllModelsOrNone) {
  Publish(64, 48, 1);
  Publish(64, 48, 2);
  const size_t blocks = standin::LiveHeapBlocks();
  const test::LogCapture log;
  for (uint32_t n = 0;; ++n) {
    // Lets `n` calls pass and fails the next, so each round fails one call further on. A round
    // that adds no failure has got past the last call, and its load is the one that succeeds.
    standin::Fail(Call::kAny, n);
    const int rc = super_res_nn_load_modules(&ctx);
    if (standin::FailedCalls() == n) break;
    ASSERT_NE(rc, SUPER_RES_OK);
    ASSERT_EQ(standin::LiveHeapBlocks(), blocks);
    ASSERT_FALSE(super_res_nn_query_open_params_supported(&ctx, &kBy2));
  }
  EXPECT_TRUE(super_res_nn_query_open_params_supported(&ctx, &kBy2));
}

TEST_F(Nn, SharesItsModelsAndOutlivesANeighbourDestroyedTwice) {
  Publish(64, 48, 1);
  super_res_nn_ctx_t neighbour;
  ASSERT_EQ(super_res_nn_init(&neighbour), SUPER_RES_OK);
  ASSERT_EQ(super_res_nn_load_modules(&neighbour), SUPER_RES_OK);
  ASSERT_EQ(super_res_nn_open(&neighbour, &kBy2), SUPER_RES_OK);
  ASSERT_NO_FATAL_FAILURE(Open());
  super_res_nn_destroy(&neighbour);
  super_res_nn_destroy(&neighbour);

  EXPECT_EQ(Process(0), SUPER_RES_OK);
  // Two contexts have loaded the models, yet one backend and one Kavi context serve them both.
  EXPECT_EQ(standin::CallCount(Call::kKaviBackend), 1);
  EXPECT_EQ(standin::CallCount(Call::kKaviContext), 1);
  EXPECT_REFUSED(super_res_nn_set_ctrls(&neighbour, &ctx.ctrls), SUPER_RES_ERR_STATE,
                 "Attempting to set controls from incorrect state: -1");
}

}  // namespace
