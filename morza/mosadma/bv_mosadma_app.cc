/*
 * Checks use cases and images, then hands the work to a Handle that owns the engine session.
 * MosadmaApp forwards to its Impl, which is closed while it has no handle, active while the handle
 * is awake, and asleep otherwise. Init must come first, since the other operations on an instance
 * go through the Impl it creates. Opening records the use case and features against which later
 * images are checked, and transfers run as callbacks that the handle supplies with an engine.
 */
#include "morza/mosadma/bv_mosadma_app.h"

#include "morza/mosadma/checks.h"
#include "morza/mosadma/formats.h"
#include "morza/mosadma/handle.h"
#include "morza/runtime/log.h"

namespace bv::mosadma_app {
namespace {

// Decides which kind of handle is made, and whether the worst use case is checked apart from the
// request.
enum class Sharing { kExclusive, kShared };

void CleanCaches(const image_t& src, const image_t& dst, const ProcOpts& opts) {
  if (opts.clean_src_cache) CleanCache(src);
  if (opts.clean_dst_cache) CleanCache(dst);
}

}  // namespace

using enum Status;

struct __attribute__((visibility("hidden"))) MosadmaApp::Impl : HeapObject {
  Status OpenUsecaseImpl(const UsecaseParams& worst, const UsecaseParams& request,
                         const BufDesc& scratch, const Features& wanted, Sharing sharing);
  Status OpenDmaApp(const UsecaseParams& worst, const UsecaseParams& request,
                    const BufDesc& scratch, Sharing sharing);
  Status CloseDmaApp();
  // False both when closed and when asleep. Callers that must tell these apart also test `handle`.
  bool IsActive() const { return handle && handle->IsActive(); }

  // Of the last open that succeeded. For a shared use case, the request.
  UsecaseParams usecase = {};
  Features features = {};
  std::unique_ptr<Handle> handle;  // Null while closed.
};

// Checks come before anything is closed, so a refused use case leaves an earlier session running.
// Once OpenDmaApp starts, that session is given up, even if the new one then fails to open.
Status MosadmaApp::Impl::OpenUsecaseImpl(const UsecaseParams& worst, const UsecaseParams& request,
                                         const BufDesc& scratch, const Features& wanted,
                                         Sharing sharing) {
  const auto [status, limits] = GetImageLimitsImpl(request.fmt_desc, request.unaligned, wanted);
  BV_REQUIRE(status == kOk, status, "%s: Failed to get image limits for the requested usecase\n",
             __func__);
  BV_REQUIRE(CheckUsecaseParams(request, limits, wanted), kFailed,
             "%s: Invalid requested usecase\n", __func__);
  // An exclusive open passes the same use case as `worst` and `request`, so a second round would
  // repeat the first.
  if (sharing == Sharing::kShared) {
    const auto [worst_status, worst_limits] =
        GetImageLimitsImpl(worst.fmt_desc, worst.unaligned, wanted);
    BV_REQUIRE(worst_status == kOk, worst_status,
               "%s: Failed to get image limits for the worst usecase\n", __func__);
    BV_REQUIRE(CheckWorstUsecaseParams(worst, request, worst_limits, wanted), kFailed,
               "%s: Invalid worst usecase\n", __func__);
  }
  if (OpenDmaApp(worst, request, scratch, sharing) != kOk) return kFailed;
  // Recorded last, so that they describe a session that did open. After a failed open they may be
  // stale, but the handle is then not used for transfers, as IsActive guards them.
  usecase = request;
  features = wanted;
  return kOk;
}

Status MosadmaApp::Impl::OpenDmaApp(const UsecaseParams& worst, const UsecaseParams& request,
                                    const BufDesc& scratch, Sharing sharing) {
  BV_REQUIRE(CloseDmaApp() == kOk, kFailed, "%s: Failed to close the mosadma application\n",
             __func__);
  // Kept in a local until it has opened. If that fails, the new handle is destroyed on return and
  // `handle` stays null, as the close above left it.
  std::unique_ptr<Handle> fresh =
      sharing == Sharing::kShared ? MakeSharedHandle() : MakeExclusiveHandle();
  BV_REQUIRE(fresh, kFailed, "%s: Failed to create the handle implementation\n", __func__);
  BV_REQUIRE(fresh->OpenDmaApp(worst, request, scratch) == kOk, kFailed,
             "%s: Failed to open the mosadma application\n", __func__);
  handle = std::move(fresh);
  return kOk;
}

// Succeeds when already closed. If an active handle fails to close, it is kept, so the session
// remains and closing can be tried again.
Status MosadmaApp::Impl::CloseDmaApp() {
  // What a sleeping handle holds, its destructor releases.
  BV_REQUIRE(!IsActive() || handle->CloseDmaApp() == kOk, kFailed,
             "%s: Failed to close the mosadma application\n", __func__);
  handle.reset();
  return kOk;
}

bool MosadmaApp::Supported() { return true; }

// The support and limit queries use the same features as the opens, so their answers match what
// OpenUsecaseImpl will check.
Features MosadmaApp::GetFeatures() {
  return {.unaligned_height = true, .extended_pairs = true, .pad_allowed = true};
}

bool MosadmaApp::FmtDescSupported(FmtDesc fmt_desc) {
  return IsSupportedPair(fmt_desc, GetFeatures());
}

std::pair<Status, ImageLimits> MosadmaApp::GetImageLimits(FmtDesc fmt_desc, bool unaligned) {
  return GetImageLimitsImpl(fmt_desc, unaligned, GetFeatures());
}

BufProp MosadmaApp::GetScratchBufProp() { return RequiredScratch(); }

MosadmaApp::MosadmaApp() = default;

// Defaulted here, below the body of Impl, because deleting an Impl needs its complete type.
MosadmaApp::~MosadmaApp() = default;

Status MosadmaApp::Init() {
  impl_.reset(new Impl);
  BV_REQUIRE(impl_, kFailed, "%s: Failed to create Mosadma app impl\n", __func__);
  return kOk;
}

Status MosadmaApp::OpenUsecase(const UsecaseParams& usecase, const BufDesc& scratch) {
  return impl_->OpenUsecaseImpl(usecase, usecase, scratch, GetFeatures(), Sharing::kExclusive);
}

Status MosadmaApp::OpenUsecaseShared(const UsecaseParams& worst, const UsecaseParams& request,
                                     const BufDesc& scratch) {
  return impl_->OpenUsecaseImpl(worst, request, scratch, GetFeatures(), Sharing::kShared);
}

Status MosadmaApp::CloseUsecase() { return impl_->CloseDmaApp(); }

Status MosadmaApp::Encode(const image_t& src, image_t& dst, const ProcOpts& opts) {
  // The state comes first: without a handle there is nothing to transfer with, and `usecase` may
  // belong to a session that is gone.
  BV_REQUIRE(impl_->IsActive(), kFailed, "%s: Attempting to encode from invalid state\n", __func__);
  if (!CheckImages(impl_->usecase, impl_->features, src, dst)) return kFailed;
  CleanCaches(src, dst, opts);
  return impl_->handle->Transfer(
      [&](ImplV3p0& engine) { return engine.Encode(impl_->usecase, src, dst); });
}

Status MosadmaApp::Decode(const image_t& src, image_t& dst, const ProcOpts& opts) {
  BV_REQUIRE(impl_->IsActive(), kFailed, "%s: Attempting to decode from invalid state\n", __func__);
  // CheckImages takes the linear image first and the compressed one second, so decoding passes
  // them in the opposite order to Encode.
  if (!CheckImages(impl_->usecase, impl_->features, dst, src)) return kFailed;
  CleanCaches(src, dst, opts);
  return impl_->handle->Transfer(
      [&](ImplV3p0& engine) { return engine.Decode(impl_->usecase, src, dst); });
}

Status MosadmaApp::Transcode(const image_t& src, image_t& dst, const ProcOpts& opts) {
  // The source's format alone picks the direction. Whether the destination suits it is left to the
  // CheckImages call in the function chosen.
  return IsCompressed(src.fmt_desc.fmt) ? Decode(src, dst, opts) : Encode(src, dst, opts);
}

Status MosadmaApp::Pad(image_t& image, const PaddingParams& params, const ProcOpts& opts) {
  BV_REQUIRE(impl_->features.pad_allowed, kFailed, "%s: Pad API not supported\n", __func__);
  BV_REQUIRE(impl_->IsActive(), kFailed, "%s: Attempting to pad from invalid state\n", __func__);
  BV_REQUIRE(CheckPadParams(impl_->usecase, impl_->features, image, params), kFailed,
             "%s: Invalid padding parameters\n", __func__);
  // Padding works in place, so the image counts as the destination, and `clean_src_cache` has no
  // effect here.
  if (opts.clean_dst_cache) CleanCache(image);
  return impl_->handle->Transfer(
      [&](ImplV3p0& engine) { return engine.Pad(impl_->usecase, image, params); });
}

Status MosadmaApp::Vote(const VoteParams& params) {
  BV_REQUIRE(impl_->IsActive(), kFailed, "%s: Attempting to vote from invalid state\n", __func__);
  return impl_->handle->Vote(params);
}

Status MosadmaApp::EnterSleep() {
  // Closed or already asleep, there is nothing to put to sleep, and that counts as success.
  if (!impl_->IsActive()) return kOk;
  BV_REQUIRE(impl_->handle->EnterSleep() == kOk, kFailed, "%s: Failed to enter sleep state\n",
             __func__);
  return kOk;
}

Status MosadmaApp::ExitSleep() {
  // The reverse case: closed or already awake. A sleeping handle is still present, and `usecase`
  // and `features` were not touched, so transfers can resume without another open.
  if (!impl_->handle || impl_->IsActive()) return kOk;
  BV_REQUIRE(impl_->handle->ExitSleep() == kOk, kFailed, "%s: Failed to exit sleep state\n",
             __func__);
  return kOk;
}

}  // namespace bv::mosadma_app
