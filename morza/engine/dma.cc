/*
 * Combines the DMA's frame limits over several formats, and keeps its object on the runtime heap,
 * built and torn down in place.
 */
#include "morza/engine/dma.h"

#include "morza/runtime/heap.h"

namespace bv::dma {

std::pair<Status, ImageLimits> JointLimits(std::initializer_list<image_fmt_t> fmts) {
  ImageLimits joint;
  for (const image_fmt_t fmt : fmts) {
    const auto [status, limits] = MosadmaApp::GetImageLimits(PairOf(fmt), /*unaligned=*/true);
    // On a failure the joint limits cover only the formats before this one.
    if (status != Status::kOk) return {status, joint};
    joint &= limits;
  }
  return {Status::kOk, joint};
}

Status Create(MosadmaApp*& slot) {
  void* memory = HeapAlloc(sizeof(MosadmaApp));
  if (!memory) return Status::kFailed;
  auto* app = ::new (memory) MosadmaApp;
  const Status status = app->Init();
  if (status == Status::kOk) {
    slot = app;
  } else {
    // This empties the local `app` alone, so `slot` is not touched.
    Destroy(app);
  }
  return status;
}

void Destroy(MosadmaApp*& slot) {
  if (slot) slot->~MosadmaApp();
  HeapFree(std::exchange(slot, nullptr));
}

}  // namespace bv::dma
