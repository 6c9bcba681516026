#include <gmock/gmock.h>

#include <optional>

#include "platform/kavi_backend/results.h"
#include "tests/kavi/kavi_fixtures.h"

namespace test {
namespace {

using standin::Call;

// What a call reports once the table of runtime functions has been cleared.
constexpr const char* kEmptyTable =
    "Failed to run static_ctx.kavi_fptrs.get_api_version, null function pointer\n";

// Asks through the adapter and through the loader, since the table could be cleared while the
// library stays, or the reverse. The version call takes a null user because it goes through the
// shared table.
void ExpectUnloaded() {
  kavi_version_t version;
  EXPECT_REFUSED(bv_kavi_get_version(nullptr, &version), BV_FAILED, kEmptyTable);
  EXPECT_FALSE(IsLoaded(KAVI_BACKEND_LIB_NAME));
}

// Pointers and counts must both be gone: a count left beside a null array would mislead whoever
// walks it.
void ExpectEmpty(const bv_kavi_module_t& module) {
  EXPECT_FALSE(module.context || module.in_info.infos || module.in_info.count ||
               module.out_info.infos || module.out_info.count);
}

TEST(KaviUsers, ShareTheLibraryFromTheFirstToTheLast) {
  // The providers are asked for once a round, although a round has two users. The second round
  // shows that the library can be loaded again after it was let go.
  for (uint32_t round = 1; round <= 2; ++round) {
    std::optional<User> first(std::in_place), second(std::in_place);
    EXPECT_EQ(standin::CallCount(Call::kKaviProviders), round);
    EXPECT_NE(first->backend, second->backend);
    first.reset();

    // One user is left, so the library must still answer.
    kavi_version_t version = {};
    EXPECT_EQ(bv_kavi_get_version(nullptr, &version), BV_OK);
    EXPECT_EQ(version.major, 1u);
    second.reset();
    ExpectUnloaded();

    // No user is left to be counted here. The destroy must refuse and leave the count at zero, or
    // the next round's init would not load the library.
    bv_kavi_handle_t uncounted = {};
    LogCapture log;
    bv_kavi_destroy(&uncounted);
    EXPECT_TRUE(log.Printed("bv_kavi_destroy: Invalid reference count\n"));
  }
}

TEST(KaviUsers, AFailedInitLeavesNothingBehind) {
  // In the order in which init takes its steps, so each later failure has more to undo.
  const std::pair<Call, const char*> kFailures[] = {
      {Call::kKaviProviders,
       "Failed to run get_providers, ret: 1005\n"
       "bv_kavi_init: Failed to load Kavi function pointers, ret: 1005\n"},
      {Call::kKaviLog, "Failed to run static_ctx.kavi_fptrs.log_create, ret: 1005\n"},
      {Call::kKaviBackend, "Failed to run static_ctx.kavi_fptrs.backend_create, ret: 1005\n"},
  };
  bv_kavi_handle_t handle = {};
  for (const auto& [call, message] : kFailures) {
    standin::Fail(call);
    EXPECT_REFUSED(bv_kavi_init(&handle), kavi::kFailedOnDemand, message);
    EXPECT_EQ(handle.log, nullptr);
    ExpectUnloaded();
  }
  {
    // A failed init of a second user must give back its own share and no more, as the first still
    // needs the library.
    const User first;
    standin::Fail(Call::kKaviBackend);
    EXPECT_REFUSED(bv_kavi_init(&handle), kavi::kFailedOnDemand, "backend_create");
    kavi_version_t version;
    EXPECT_EQ(bv_kavi_get_version(nullptr, &version), BV_OK);
  }
  ExpectUnloaded();
}

TEST(KaviUsers, ReportAMissingRuntime) {
  bv_kavi_handle_t handle = {};
  EXPECT_REFUSED(WithoutLibraries([&] { return bv_kavi_init(&handle); }), BV_FAILED,
                 "bv_kavi_init: Failed to load kavi lib libTelvoMorzaKaviBcu.so");
  ExpectUnloaded();
}

TEST(KaviUsers, RefuseARuntimeThatMisbehaves) {
  struct Script {
    kavi_result_t result;
    uint32_t count;
    int outcome;
    const char* message;
  };
  // Static, because the lambda below becomes a plain function pointer and so cannot capture.
  static Script script;
  // The runtime's result is 64 bits wide and the adapter's is an int. 0x1'0000'0007 comes out as
  // 7, its low half, but the low half of 0x1'0000'0000 is 0 and would read as success, so it must
  // become BV_FAILED. In the third script the count is right and the provider's table is empty.
  const Script kScripts[] = {
      {0, 0, BV_FAILED, "load_kavi_fptrs: Unexpected number of providers 0\n"},
      {0, 2, BV_FAILED, "load_kavi_fptrs: Unexpected number of providers 2\n"},
      {0, 1, BV_FAILED, "Failed to run static_ctx.kavi_fptrs.log_create, null function pointer\n"},
      {0x1'0000'0007, 1, 7, "Failed to run get_providers, ret: 4294967303\n"},
      {0x1'0000'0000, 1, BV_FAILED, "ret: 4294967296\nbv_kavi_init: Failed to load Kavi function"},
  };
  bv_kavi_handle_t handle = {};
  for (const Script& next : kScripts) {
    script = next;
    const Library runtime(KAVI_SCRIPTED_PATH);
    *runtime.Find<decltype(&KaviInterface_getProviders)>("scripted_get_providers") =
        [](const kavi_provider_t* const** providers, uint32_t* count) {
          static const kavi_provider_t kEmpty = {};
          // Two entries, so that the script announcing two providers does not promise more than
          // the list holds.
          static const kavi_provider_t* const kList[] = {&kEmpty, &kEmpty};
          *providers = kList;
          *count = script.count;
          return script.result;
        };
    EXPECT_REFUSED(bv_kavi_init(&handle), script.outcome, script.message);
  }
  {
    const Library runtime(KAVI_WITHOUT_ENTRY_PATH);
    // This message goes to standard output and not to the log, hence the separate capture.
    testing::internal::CaptureStdout();
    EXPECT_REFUSED(bv_kavi_init(&handle), BV_FAILED,
                   "Failed to load Kavi function pointers, ret: 1");
    EXPECT_THAT(
        testing::internal::GetCapturedStdout(),
        testing::HasSubstr("Unable to access symbol [KaviInterface_getProviders]. Error: "));
  }
  ExpectUnloaded();
}

TEST(KaviModule, RefusesNullArguments) {
  Published published;
  Model model(published.desc);
  bv_kavi_module_t* module = &model.module;
  const char* const kNull = ": Received Null args\n";
  EXPECT_REFUSED(bv_kavi_init(nullptr), BV_FAILED, kNull);
  EXPECT_REFUSED(bv_kavi_get_version(&model.user, nullptr), BV_FAILED, kNull);
  EXPECT_REFUSED(bv_kavi_load_module(nullptr, &published.desc, module), BV_FAILED, kNull);
  EXPECT_REFUSED(bv_kavi_load_module(&model.user, nullptr, module), BV_FAILED, kNull);
  EXPECT_REFUSED(bv_kavi_load_module(&model.user, &published.desc, nullptr), BV_FAILED, kNull);
  EXPECT_REFUSED(model.Run(nullptr), BV_FAILED, kNull);
  EXPECT_REFUSED(bv_kavi_module_process(nullptr, "conv", &model.in, 1, &model.out, 1), BV_FAILED,
                 kNull);
  EXPECT_REFUSED(bv_kavi_module_process(module, "conv", nullptr, 1, &model.out, 1), BV_FAILED,
                 kNull);
  EXPECT_REFUSED(bv_kavi_module_process(module, "conv", &model.in, 1, nullptr, 1), BV_FAILED,
                 kNull);
  bv_kavi_unload_module(nullptr);
  bv_kavi_destroy(nullptr);
  // The module that took part in the refused calls must still work.
  EXPECT_EQ(model.Run("conv"), BV_OK);
}

TEST(KaviModule, OutlivesItsDescriptionAndRunsWithoutAllocating) {
  // On the heap, so that it can be destroyed while the module lives on.
  auto published = std::make_unique<Published>();
  published->convolution().bias[3] = 9 << kavi::Convolution::kShift;
  Model model(published->desc);
  // Changed after the load and then freed: a module that kept pointers into the description would
  // see a dimension of 0 or read freed memory.
  published->out_dims[1] = 0;
  published.reset();

  // Taken after the load, so that the count covers the runs alone, the failing ones included.
  const uint32_t allocations = standin::CallCount(Call::kAllocate);
  for (const Call call : {Call::kKaviRetrieve, Call::kKaviExecute}) {
    standin::Fail(call);
    EXPECT_REFUSED(model.Run("conv"), kavi::kFailedOnDemand, "static_ctx.kavi_fptrs.graph_");
  }
  EXPECT_EQ(model.Run("conv"), BV_OK);
  EXPECT_EQ(model.out.bytes.back(), 9);
  // One retrieval a run: the run that fails there, the one that fails in execute, and the one that
  // succeeds.
  EXPECT_EQ(standin::CallCount(Call::kKaviRetrieve), 3u);
  EXPECT_EQ(standin::CallCount(Call::kAllocate), allocations);
  EXPECT_EQ(model.module.out_info.infos[0].tensor.scale, 0.25f);
  EXPECT_EQ(model.module.out_info.infos[0].tensor.offset, -7);
}

TEST(KaviModule, RefusesAFaultyDescription) {
  // Each entry spoils one part of a valid description. The first leaves a bare context without
  // tensor descriptions, which this adapter refuses.
  const std::pair<void (*)(Published&), const char*> kFaults[] = {
      {[](Published& p) {
         p.desc = {&p.context, sizeof p.context};
       },
       "get_module_desc_detailed: KAVI system library support must be enabled"},
      {[](Published& p) { p.desc.num_in = 0; },
       "tensors_info_init: Failed to allocate tensors info, cnt: 0\n"},
      {[](Published& p) { p.out.encoding = 1; },
       "fill_tensor_info: Unsupported tensor encoding: 1\n"
       "tensors_info_init: Failed to fill info for tensor 0\n"},
      {[](Published& p) { p.out.rank = 5; }, "Tensor rank 5 higher than max allowed rank 4\n"},
      {[](Published& p) { p.out.dims = nullptr; }, "fill_tensor_info: Received Null args\n"},
      {[](Published& p) { p.desc.out_tensors = nullptr; }, "tensors_info_init: Received Null args"},
  };
  User user;
  for (const auto& [spoil, message] : kFaults) {
    Published published;
    spoil(published);
    // Starts with stale contents, so that an empty module afterwards shows that the failed load
    // cleared it.
    bv_kavi_module_t module = {.context = &user, .in_info = {.count = 1}};
    EXPECT_REFUSED(bv_kavi_load_module(&user, &published.desc, &module), BV_FAILED, message);
    ExpectEmpty(module);
  }
}

TEST(KaviModule, IsEmptyWhicheverStepOfTheLoadFails) {
  standin::SetVectorContexts(3);
  User user;
  const Published published;
  const LogCapture quiet;
  bv_kavi_module_t module;
  // Lets 0, 1, 2 and so on calls pass before one fails, which visits the fallible steps of the
  // load in turn. A round with a failure adds one to the total: with five such steps the total is
  // five after round 4, and round 5 adds none, so it equals `passing` and the loop ends with a
  // complete load.
  for (uint32_t passing = 0;; ++passing) {
    standin::Fail(Call::kAny, passing);
    const int rc = bv_kavi_load_module(&user, &published.desc, &module);
    if (standin::FailedCalls() == passing) {
      ASSERT_EQ(rc, BV_OK);
      break;
    }
    // A failure that the load swallowed would end here, as it would count as failed and still
    // return BV_OK.
    ASSERT_NE(rc, BV_OK);
    ExpectEmpty(module);
    EXPECT_EQ(standin::LiveThreads(), 0u);
  }
  // The last round left a loaded module, and a bare `bv_kavi_module_t` has no destructor to
  // release it.
  bv_kavi_unload_module(&module);
}

TEST(KaviModule, IsEmptyAfterAnUnloadWhichASecondLeavesAlone) {
  const Published published;
  Model model(published.desc);  // Whose destructor unloads once more.
  LogCapture log;
  for (int unload = 0; unload < 2; ++unload) {
    bv_kavi_unload_module(&model.module);
    ExpectEmpty(model.module);
  }
  EXPECT_EQ(log.Take(), "");
}

TEST(KaviModule, TakesOnlyTightTensorsOfTheDescribedSize) {
  constexpr auto kPlanar = IMAGE_TENSOR_DEPTH_LAYOUT_PLANAR;
  constexpr const char* kNotTight = "check_tensor_tp: Tensor must be tightly packed\n";
  using Desc = image_tensor_desc_t;
  // A null message marks a tensor that is accepted. The volume has to match, not the shape: 3 * 12
  // * 10 is the expected 360, while a depth of 4 gives 480. Padding above an interleaved tensor
  // leaves its bytes in one piece, but in a planar one it opens a gap between the planes, so the
  // same `top` of 2 is refused there.
  const std::pair<void (*)(Desc&), const char*> kCases[] = {
      {[](Desc& d) {
         d.shape = {3, 12, 10};
       },
       nullptr},
      {[](Desc& d) { d.layout.padding.top = 2; }, nullptr},
      {[](Desc& d) { d.layout.depth_layout = kPlanar; }, nullptr},
      {[](Desc& d) { d.shape.depth = 4; },
       "check_volume_match: Tensor volume 480 mismatches expected tensor volume 360\n"
       "fill_tensor: Provided tensor not compliant with info\n"
       "fill_tensor: Failed to process tensor 0\n"},
      {[](Desc& d) {
         d.bpp = {2, 1};
       },
       "Tensor Bpp 2 does not match expected Kavi bpp 1\n"},
      {[](Desc& d) {
         d.bpp = {1, 2};
       },
       "Fractional tensor bpp not supported with Kavi\n"},
      {[](Desc& d) { d.layout.padding.left = 1; }, kNotTight},
      {[](Desc& d) { d.layout.stride_align = 4; }, kNotTight},
      {[](Desc& d) {
         d.layout = {{.top = 2}, kPlanar, 1, 1};
       },
       kNotTight},
  };
  const Published published;
  Model model(published.desc);
  const auto run = [&](const image_tensor_t* in, uint32_t count) {
    return bv_kavi_module_process(&model.module, "conv", in, count, &model.out, 1);
  };
  for (const auto& [vary, message] : kCases) {
    Desc desc = model.in.desc;
    vary(desc);
    const Tensor in(desc);
    if (message) {
      EXPECT_REFUSED(run(&in, 1), BV_FAILED, message);
    } else {
      EXPECT_EQ(run(&in, 1), BV_OK);
    }
  }
  // Just one tensor lies behind the pointer, so the count has to be refused before a second is
  // read.
  EXPECT_REFUSED(run(&model.in, 2), BV_FAILED,
                 "Number of received tensors 2 mismatches number of expected tensors 1\n");
  // Spoils the output instead, which shows that the outputs go through the same check as the
  // inputs.
  model.out.desc.layout = {.depth_layout = image_tensor_depth_layout_t{2}, .stride_align = 1};
  EXPECT_REFUSED(run(&model.in, 1), BV_FAILED, "check_tensor_tp: Unknown depth layout: 2\n");
}

}  // namespace
}  // namespace test
