// The serialized context of the runtime stand-in: a header, then the graphs, in the machine's byte
// order and without padding. A graph is one operation from one tensor of bytes to another. It holds
// no sizes: it takes them from the tensors, whose dimensions are {1, height, width, depth}.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavi {

constexpr uint32_t kContextMagic = 0x3178634b;  // "Kcx1", which also names the format's version.

constexpr uint32_t kTensorRank = 4;
// Every operation reads three interleaved channels.
constexpr uint32_t kInputDepth = 3;

// Convolves the first channel of the input into `depth` interleaved channels, one position for
// each square of stride² input positions. The window is centred on that square, and repeats the
// input's edge where it reaches beyond:
//
//   out[y][x][c] = clamp((bias[c] + Σ weights[c][i][j] × window[i][j]) >> kShift, 0, 255)
struct Convolution {
  static constexpr uint32_t kMaxSize = 6;
  static constexpr uint32_t kMaxDepth = 9;
  static constexpr int kShift = 12;
  // Keeps every sum within 32 bits, whatever the weights.
  static constexpr int32_t kMaxBias = 1 << 30;

  uint32_t size;    // Of the window's side. Odd for a stride of 1, and even for 2.
  uint32_t stride;  // 1 or 2.
  uint32_t depth;   // 4 or 9.
  int32_t bias[kMaxDepth];
  int16_t weights[kMaxDepth][kMaxSize][kMaxSize];  // Those beyond `size` and `depth` are not used.

  // How far the window reaches beyond its square on each side.
  constexpr int Margin() const { return static_cast<int>(size - stride) / 2; }
};

// Rates an RGB picture in one byte, from 255 for no trace of an 8 × 8 block grid down towards 0.
//
// The activity of each of the grid's 8 phases is the mean square root of the luma steps between
// neighbouring columns there. The ratio of the largest to the median, averaged with the same for
// rows, is about 1 for a clean picture and grows as blocks show.
struct Blocking {
  static constexpr uint32_t kPeriod = 8;

  float activity_floor;  // Above 0. Added to each activity, so that a flat picture counts as clean.
  float half_ratio;      // Above 1. The ratio that is rated half way.
};

enum class Operation : uint32_t { kConvolution = 1, kBlocking = 2 };

struct Graph {
  char name[32];  // Zero-terminated.
  Operation operation;
  union {
    Convolution convolution;
    Blocking blocking;
  };
};
static_assert(sizeof(Graph) == 732);

struct ContextHeader {
  uint32_t magic;
  uint32_t num_graphs;
};

// For those who write one.
template <uint32_t kNumGraphs>
struct SerializedContext {
  ContextHeader header = {kContextMagic, kNumGraphs};
  Graph graphs[kNumGraphs];
};

}  // namespace kavi
