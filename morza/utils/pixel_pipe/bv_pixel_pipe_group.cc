#include "morza/utils/pixel_pipe/bv_pixel_pipe_group.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "morza/runtime/bv_scratch.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/log.h"

namespace bv::pixel_pipe {
namespace {

Result<ScratchBufProp> Combine(const ScratchBufProp& each, int32_t count, const char* caller) {
  ScratchReq req;
  for (int32_t i = 0; each.size != 0 && i < count; ++i) {
    BV_REQUIRE(req.Add(each.size, each.alignment) == Status::kOk, {Status::kFailed},
               "%s: The scratch of %d pixel pipes does not fit 32 bits\n", caller, count);
  }
  return {Status::kOk, {req.size, req.max_align}};
}

// Empty when the heap refuses.
std::span<PixelPipe> CreatePipes(uint32_t count) {
  const uint64_t size = uint64_t{count} * sizeof(PixelPipe);
  auto* pipes = static_cast<PixelPipe*>(count != 0 && FitsU32(size) ? HeapAlloc(size) : nullptr);
  if (!pipes) return {};
  std::uninitialized_default_construct_n(pipes, count);
  return {pipes, count};
}

void DestroyPipes(std::span<PixelPipe> pipes) {
  std::destroy(pipes.rbegin(), pipes.rend());
  HeapFree(pipes.data());
}

Status ForEachPipe(std::span<PixelPipe> pipes, Status (PixelPipe::*operation)(), const char* caller,
                   const char* action) {
  for (size_t i = 0; i < pipes.size(); ++i) {
    const Status status = (pipes[i].*operation)();
    BV_REQUIRE(status == Status::kOk, status, "%s: Failed to %s pixel pipe %d\n", caller, action,
               i);
  }
  return Status::kOk;
}

Status OpenUsecaseImpl(std::span<PixelPipe> pipes, PixelPipeGroup::UsecaseFactory factory,
                       const BufDesc& buf) {
  ScratchArena arena;
  Status status = arena.Init(buf.addr, buf.size, 1);
  BV_REQUIRE(status == Status::kOk, status, "%s: Failed to initialize scratch arena\n", __func__);
  for (size_t i = 0; i < pipes.size(); ++i) {
    const Result params = factory(i);
    BV_REQUIRE(params.ok(), params.status,
               "%s: Failed to get usecase parameters for pixel pipe %d\n", __func__, i);
    const auto [size, alignment] = PixelPipe::GetScratchBufProp(params.value.engine);
    const BufDesc piece = {size == 0 ? nullptr : arena.Alloc(size, alignment), size};
    BV_REQUIRE(size == 0 || piece.addr, Status::kFailed,
               "%s: Failed to allocate scratch for pixel pipe %d, scratch buffer too small\n",
               __func__, i);
    status = pipes[i].OpenUsecase(params.value, piece);
    BV_REQUIRE(status == Status::kOk, status, "%s: Failed to open usecase for pixel pipe %d\n",
               __func__, i);
  }
  return Status::kOk;
}

}  // namespace

Result<ScratchBufProp> PixelPipeGroup::GetScratchBufProp(Engine engine, int32_t count) {
  return Combine(PixelPipe::GetScratchBufProp(engine), count, __func__);
}

Result<ScratchBufProp> PixelPipeGroup::GetScratchBufProp(int32_t count) {
  ScratchBufProp most = {.size = 0, .alignment = 1};
  for (Engine engine :
       {Engine::kVectorCopy, Engine::kMosaDma, Engine::kUserDma, Engine::kRowCopy}) {
    const auto [size, alignment] = PixelPipe::GetScratchBufProp(engine);
    most = {std::max(most.size, size), std::max(most.alignment, alignment)};
  }
  return Combine(most, count, __func__);
}

PixelPipeGroup::~PixelPipeGroup() { DestroyPipes(pipes_); }

Status PixelPipeGroup::Init(int32_t count) {
  BV_REQUIRE(count >= 0, Status::kFailed, "%s: Invalid number of pixel pipes %d\n", __func__,
             count);
  const std::span created = CreatePipes(count);
  BV_REQUIRE(count == 0 || !created.empty(), Status::kFailed,
             "%s: Failed to allocate %d pixel pipes\n", __func__, count);
  DestroyPipes(std::exchange(pipes_, created));
  return ForEachPipe(pipes_, &PixelPipe::Init, __func__, "initialize");
}

Status PixelPipeGroup::OpenUsecase(const UsecaseParams& params, const BufDesc& buf) {
  return OpenUsecase([&](int32_t) { return Result<UsecaseParams>{Status::kOk, params}; }, buf);
}

Status PixelPipeGroup::OpenUsecase(UsecaseFactory factory, const BufDesc& buf) {
  Status status = CloseUsecase();
  BV_REQUIRE(status == Status::kOk, status, "%s: Failed to close usecase\n", __func__);
  status = OpenUsecaseImpl(pipes_, factory, buf);
  if (status != Status::kOk) CloseUsecase();
  return status;
}

Status PixelPipeGroup::CloseUsecase() {
  return ForEachPipe(pipes_, &PixelPipe::CloseUsecase, __func__, "close usecase for");
}

Status PixelPipeGroup::EnterSleep() {
  return ForEachPipe(pipes_, &PixelPipe::EnterSleep, __func__, "enter sleep for");
}

Status PixelPipeGroup::ExitSleep() {
  return ForEachPipe(pipes_, &PixelPipe::ExitSleep, __func__, "exit sleep for");
}

}  // namespace bv::pixel_pipe
