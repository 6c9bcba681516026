// The network stage, and what its contexts share.
#include <gmock/gmock.h>

#include "morza/vqa/nn/vqa_algo_nn.h"
#include "tests/kavi/kavi_fixtures.h"

namespace test {
namespace {

using standin::Call;
using testing::FieldsAre;

// Ties a context's init and destroy to a scope. Opening needs the modules to be loaded first,
// which Start does in that order.
struct Stage : vqa_algo_nn_ctx_t {
  Stage() { EXPECT_EQ(vqa_algo_nn_init(this), VQA_OK); }
  ~Stage() { vqa_algo_nn_destroy(this); }

  int Open(uint32_t missing_bytes = 0, vqa_open_params_t params = {IMAGE_FMT_NV12, 256, 256}) {
    vqa_scratch_mgr_t manager = {scratch.data(), 0};
    // The size comes from the stage's own requirement, not from the buffer, so the buffer must be
    // at least that large. Taking off `missing_bytes` then makes it too small by an exact amount.
    EXPECT_EQ(vqa_algo_nn_get_scratch_size(this, &manager.remaining), VQA_OK);
    manager.remaining -= missing_bytes;
    return vqa_algo_nn_open(this, &params, &manager);
  }

  void Start() {
    EXPECT_EQ(vqa_algo_nn_load_modules(this), VQA_OK);
    EXPECT_EQ(Open(), VQA_OK);
  }

  int Process() { return vqa_algo_nn_process(this, &in_tensor, &out_tensor, &quant); }

  const Buffer scratch{1 << 18};
  // Marker values that a successful call overwrites, so a failed one can be seen to leave them
  // alone.
  nn_quant_params_t quant = {9, 9};
};

TEST(NetworkStage, SharesOneNetworkFromItsFirstUserToItsLast) {
  {
    Stage first, second;
    first.Start();
    second.Start();
    EXPECT_EQ(standin::CallCount(Call::kKaviBackend), 1u);
    EXPECT_EQ(standin::CallCount(Call::kKaviContext), 1u);
    vqa_algo_nn_destroy(&first);
    // A second destroy must not release another share. If it did, the network would go away while
    // `second` still uses it. The destructor of `first` then makes a third call.
    vqa_algo_nn_destroy(&first);
    EXPECT_EQ(second.Process(), VQA_OK);
    EXPECT_THAT(second.quant, FieldsAre(1.0f / 255, 0, NN_QUANT_TYPE_UINT8));
    EXPECT_TRUE(IsLoaded(VQA_NETWORKS_LIB_NAME));
  }
  EXPECT_FALSE(IsLoaded(VQA_NETWORKS_LIB_NAME));
}

TEST(NetworkStage, RefusesCallsAndCarriesOn) {
  Stage stage;
  EXPECT_REFUSED(stage.Open(), VQA_ERR_STATE, "Attempting to open session from incorrect state: 0");
  ASSERT_EQ(vqa_algo_nn_load_modules(&stage), VQA_OK);
  EXPECT_REFUSED(vqa_algo_nn_load_modules(&stage), VQA_ERR_STATE, "load modules from incorrect");
  EXPECT_REFUSED(stage.Open(0, {IMAGE_FMT_NV12, 256, 254}), VQA_FAILED, "Unsupported open param");
  EXPECT_REFUSED(stage.Open(1), VQA_ERR_SCRATCH, "Received invalid scratch");
  ASSERT_EQ(stage.Open(), VQA_OK);

  // Differs from the stage's own tensor in its alignment alone, which is enough for a mismatch.
  image_tensor_t other = stage.in_tensor;
  other.desc.layout.stride_align = 2;
  EXPECT_EQ(vqa_algo_nn_process(&stage, &other, &stage.out_tensor, &stage.quant),
            VQA_ERR_FMT_MISMATCH);
  // Fails one execution. The same stage then succeeds without being reopened.
  standin::Fail(Call::kKaviExecute);
  EXPECT_REFUSED(stage.Process(), VQA_FAILED,
                 "vqa_algo_nn_process: Network execution failed, ret=");
  EXPECT_EQ(stage.quant.scale, 9);
  EXPECT_EQ(stage.Process(), VQA_OK);
}

TEST(NetworkStage, RefusesALibraryThatIsMissingOrLacksAnEntry) {
  vqa_algo_nn_ctx_t ctx;
  EXPECT_REFUSED(WithoutLibraries([&] { return vqa_algo_nn_init(&ctx); }), VQA_ERR_RESOURCE,
                 "Failed to load kavi network lib libtelvo_vqa_networks.so");
  for (const auto& [path, entry] :
       {std::pair(VQA_WITHOUT_NETWORK_PATH, "symbol get_network, "),
        std::pair(VQA_WITHOUT_VERSION_PATH, "symbol get_api_version, ")}) {
    // Held open for one pass of the loop, so that each init meets the library that lacks just the
    // named entry.
    const Library library(path);
    EXPECT_REFUSED(vqa_algo_nn_init(&ctx), VQA_ERR_RESOURCE, entry);
  }
  EXPECT_FALSE(IsLoaded(VQA_NETWORKS_LIB_NAME));
}

// The library describes `network_`, which starts as a copy of the real one.
class ScriptedNetwork : public testing::Test {
 protected:
  // The reference is bound to a variable inside the library, so this assignment changes what the
  // library hands out.
  ScriptedNetwork() { published_ = &network_; }

  // Declared before the members that look up symbols in them, because members are initialised in
  // this order. The libraries also close after those members are gone.
  const Library scripted_{VQA_SCRIPTED_PATH}, real_{VQA_NETWORKS_PATH};
  const vqa_network_desc_t*& published_ =
      *scripted_.Find<const vqa_network_desc_t*>("scripted_network");
  vqa_network_desc_t network_ = *real_.Find<decltype(get_network)>("get_network")();
};

TEST_F(ScriptedNetwork, IsRefusedUnlessValid) {
  using Desc = vqa_network_desc_t;
  const struct {
    void (*edit)(Desc&);
    const char* messages;
  } kCases[] = {{[](Desc& d) { d.in_height = 0; }, "InParams: Invalid tensor shape configuration"},
                {[](Desc& d) { d.in_width = d.out_width = 0, d.in_depth_layout = 2; },
                 "configuration\nCheckTensorInParams: Invalid tensor layout\n"
                 "CheckTensorParams: invalid tensor in params from loaded network: blocking"},
                {[](Desc& d) { d.out_depth = 0; }, "OutParams: Invalid tensor shape configuration"},
                {[](Desc& d) { d.out_type = nn_quant_type_t{4}; },
                 "Invalid tensor type\nCheckTensorParams: invalid tensor out params"}};
  vqa_algo_nn_ctx_t ctx;
  const Desc valid = network_;
  for (const auto& c : kCases) {
    // The assignment restores a valid description and yields it for the edit, so no case inherits
    // an earlier one.
    c.edit(network_ = valid);
    EXPECT_REFUSED(vqa_algo_nn_init(&ctx), VQA_ERR_INVALID_CONFIG, c.messages);
  }
  // Stays null for the version check below as well, which shows that the version is compared
  // before the network is read.
  published_ = nullptr;
  EXPECT_REFUSED(vqa_algo_nn_init(&ctx), VQA_ERR_INVALID_CONFIG, "Received NULL arg");
  *scripted_.Find<uint32_t>("scripted_version") = 2;
  EXPECT_REFUSED(vqa_algo_nn_init(&ctx), VQA_ERR_RESOURCE, "Incompatible API version");
}

TEST_F(ScriptedNetwork, ShapesTheTensorsAndTheQuantisation) {
  // Edits must come before a Stage is built, since init reads the description. The inner block
  // ends the first stage, so the later ones start from the changed network.
  network_.quantized = 0;
  {
    Stage stage;
    stage.Start();
    EXPECT_EQ(stage.Process(), VQA_OK);
    EXPECT_THAT(stage.quant, FieldsAre(0, 0, NN_QUANT_TYPE_FLOAT32));
  }
  network_.in_depth_layout = VQA_NETWORK_LAYOUT_PLANAR;
  network_.in_width = 300;
  // Indexed by the numeric value of the element type.
  constexpr uint32_t kElementBytes[] = {1, 2, 4, 4};
  for (uint8_t type = 0; type < 4; ++type) {
    network_.out_type = nn_quant_type_t{type};
    // Init alone shapes the tensors, so neither loading modules nor opening is needed here.
    const Stage stage;
    EXPECT_EQ(stage.out_tensor.desc.bpp.num, kElementBytes[type]);
    EXPECT_EQ(image_tensor_desc_get_num_planes(&stage.in_tensor.desc), 3u);
    vqa_limits_t limits;
    vqa_algo_nn_get_in_limits(&stage, &limits);
    // The first two limits follow the network's input size, so 300 appears as soon as the
    // network's width changes.
    EXPECT_EQ(limits, (vqa_limits_t{300, 256, 1920, 1920, 1, 1, 128, 1}));
  }
}

}  // namespace
}  // namespace test
