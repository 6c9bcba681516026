// One row of samples, between its linear form and the form that a compressed frame stores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin::dma {

enum class Storage {
  kBytes,
  kWords,   // Ten bits at the top of sixteen.
  kPacked,  // Three samples in the low 30 bits of 32, the first one lowest.
};

// `samples` is a multiple of 32, or of 48 for packed rows.
using RowFunction = void (*)(const uint8_t* from, uint8_t* to, size_t samples);

struct RowCodec {
  RowFunction encode;
  RowFunction decode;
};

// For linear samples of one or two bytes. A byte stands for the top of a 10-bit sample.
// With `past_cache`, rows of bytes may go straight to memory: end the frame with hwy::FlushStream.
RowCodec CodecFor(Storage storage, size_t sample_bytes, bool past_cache);

}  // namespace standin::dma
