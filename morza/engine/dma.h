// How the engines use the compressed-frame DMA. Nothing here logs.
#pragma once

#include <initializer_list>
#include <utility>

#include "morza/mosadma/bv_mosadma_app.h"

namespace bv::dma {

using mosadma_app::FmtDesc;
using mosadma_app::MosadmaApp;

// The vector kernels read what the DMA wrote and the reverse, so both frames leave the cache.
constexpr mosadma_app::ProcOpts kCleanCaches = {.clean_src_cache = true, .clean_dst_cache = true};

// The format that a frame has once decoded. A linear one stands for itself.
inline image_fmt_t LinearTwin(image_fmt_t fmt) {
  return IsCompressed(fmt) ? image_fmt_to_mosa_inv_(fmt) : fmt;
}

// The pair that has `fmt` on one of its sides.
inline FmtDesc PairOf(image_fmt_t fmt) {
  return {LinearTwin(fmt), IsCompressed(fmt) ? fmt : image_fmt_to_mosa_inv_(fmt)};
}

// A use case for frames of any even size up to the given one.
constexpr mosadma_app::UsecaseParams Usecase(FmtDesc pair, uint32_t width, uint32_t height) {
  return {pair, width, height, /*unaligned=*/true};
}

// What frames must comply with to suit such use cases of all the formats.
std::pair<Status, ImageLimits> JointLimits(std::initializer_list<image_fmt_t> fmts);

// Puts a new, initialised object into `slot`, which a failure leaves as it was.
Status Create(MosadmaApp*& slot);
// Closes and frees the object, if there is one, and empties the slot.
void Destroy(MosadmaApp*& slot);

}  // namespace bv::dma
