#include "morza/runtime/bv_scratch.h"

#include "morza/runtime/log.h"

namespace bv {
namespace {

Status CheckMinAlign(uint32_t align, const char* caller) {
  BV_REQUIRE(std::has_single_bit(align), Status::kFailed,
             "%s: Invalid minimum alignment specified\n", caller);
  return Status::kOk;
}

}  // namespace

Status ScratchArena::Init(void* base, uint32_t size, uint32_t align) {
  *this = {static_cast<uint8_t*>(base), size, align};
  if (!base && size != 0) return Status::kMissingArgument;
  return CheckMinAlign(align, __func__);
}

Status ScratchReq::Init(uint32_t align) {
  const Status status = CheckMinAlign(align, __func__);
  if (status == Status::kOk) min_align = max_align = align;
  return status;
}

}  // namespace bv
