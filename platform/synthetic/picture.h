// Generated pictures, the damage that video does to them, and the measure of that damage. For
// tests, demonstrations and the fitting of weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synthetic {

// One plane of 8-bit samples.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> samples;  // Row after row, without padding.

  // Positions outside repeat the edge.
  uint8_t At(int x, int y) const;
  bool operator==(const Picture&) const = default;
};

// Copy between a picture and a plane whose rows are `stride` bytes apart.
Picture FromPlane(const uint8_t* plane, size_t stride, uint32_t width, uint32_t height);
void ToPlane(const Picture& picture, uint8_t* plane, size_t stride);

// Overlapping shaded discs of all sizes under a little grain, which have about the edges and the
// spectrum of a photograph. The same for the same arguments.
Picture Discs(uint32_t width, uint32_t height, uint32_t seed, double min_radius = 2.5);

// A centre-aligned bicubic filter. When it shrinks it widens, so as not to alias.
Picture Resize(const Picture& picture, uint32_t width, uint32_t height);

// What a codec without a deblocking filter leaves: the cosine transform of each 8 × 8 block,
// rounded to multiples of `step`. A step of 4 is all but invisible, and 64 is coarse.
Picture CodeInBlocks(const Picture& picture, double step);

// In decibels, of two pictures of one size. Infinite for equal ones.
double Psnr(const Picture& a, const Picture& b);

}  // namespace synthetic
