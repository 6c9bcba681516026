// A use case with an engine session of its own, which it gives up while it sleeps.
#include "morza/mosadma/handle.h"
#include "morza/runtime/log.h"

namespace bv::mosadma_app {
namespace {

using enum Status;

// The engine session exists exactly while the handle is active, so sleeping is closing and waking
// is opening again with the kept parameters.
class ExclusiveHandle final : public Handle {
 public:
  // The worst case is ignored, since no other use case has to fit into this session.
  Status OpenDmaApp(const UsecaseParams& /*worst*/, const UsecaseParams& request,
                    const BufDesc& scratch) override {
    BV_REQUIRE(binding_.OpenDmaApp(request, scratch) == kOk, kFailed,
               "%s: Failed to open MOSADMA app\n", __func__);
    // Stored after the open has succeeded, so a refused open leaves the old values.
    usecase_ = request;
    scratch_ = scratch;
    return kOk;
  }

  Status CloseDmaApp() override {
    BV_REQUIRE(binding_.CloseDmaApp() == kOk, kFailed, "%s: Failed to close MOSADMA app\n",
               __func__);
    return kOk;
  }

  bool IsActive() const override { return binding_.IsOpen(); }
  Status Transfer(FunctionRef<Status(ImplV3p0&)> transfer) override { return transfer(binding_); }
  Status Vote(const VoteParams& params) override { return binding_.Vote(params); }
  Status EnterSleep() override { return CloseDmaApp(); }
  // The arguments are the members themselves, so a successful reopen assigns them to themselves,
  // and a failed one can be tried again.
  Status ExitSleep() override { return OpenDmaApp(usecase_, usecase_, scratch_); }

 private:
  ImplV3p0 binding_;
  // What to reopen with.
  UsecaseParams usecase_ = {};
  BufDesc scratch_ = {};
};

}  // namespace

std::unique_ptr<Handle> MakeExclusiveHandle() {
  return std::unique_ptr<Handle>(new ExclusiveHandle);
}

}  // namespace bv::mosadma_app
