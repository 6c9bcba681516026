// What graphs compute. An operation keeps its working memory on the stack.
#pragma once

#include <cstdint>

#include "platform/kavi_backend/context_format.h"

namespace kavi {

struct Shape {
  uint32_t height, width, depth;
  bool operator==(const Shape&) const = default;
};

// Interleaved bytes without gaps.
struct Tensor {
  Shape shape;
  uint8_t* data;
};

// Whether the parameters are within the bounds of the format.
bool IsValid(const Convolution& convolution);
bool IsValid(const Blocking& blocking);

// Run a valid operation on an input of kInputDepth channels. They return false, with nothing
// written, for shapes that it does not take. A convolution needs a user of the worker pool.
bool Run(const Convolution& convolution, const Tensor& in, const Tensor& out);
bool Run(const Blocking& blocking, const Tensor& in, const Tensor& out);

}  // namespace kavi
