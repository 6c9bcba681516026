// Holds a kernel's vector path against its scalar twin: on every Highway target of the machine,
// for several placements, worker counts and kinds of samples, in guarded buffers of exact size.
// A model of the kernel, where there is one, holds the twin in turn.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"

namespace test {

struct PlaneShape {
  uint32_t width;
  uint32_t height;
  uint32_t bpp = 1;
};

enum class Placement {
  kAligned,  // The address and the stride are multiples of 128.
  kSkewed,   // Both are odd multiples of the sample size.
  kTight,    // An aligned address, and no padding between the rows.
};

// A plane whose rows lie in one buffer. The bytes around its rows, between them and for a vector
// after the last one, are guarded: a write there fails the test when the plane is destroyed, and
// the address sanitizer also catches reads.
class Plane {
 public:
  explicit Plane(PlaneShape shape, Placement placement = Placement::kAligned);
  // An aligned plane with the given samples, row after row. Samples have one byte or two.
  Plane(PlaneShape shape, std::initializer_list<int> samples, uint32_t sample_bytes = 1);
  Plane(Plane&&) = default;
  ~Plane();

  const image_plane_desc_t* desc() const { return &desc_; }
  uint8_t* data() const { return block_.get() + offset_; }
  std::span<uint8_t> Row(uint32_t y) const;
  // All samples, row after row.
  std::vector<int> Samples(uint32_t sample_bytes = 1) const;

 private:
  // The guarded bytes before row `y`, and for `y` = height those after the last row.
  std::span<uint8_t> Padding(uint32_t y) const;

  image_plane_desc_t desc_;
  uint32_t offset_;
  size_t size_;
  std::unique_ptr<uint8_t[], decltype(&std::free)> block_;
};

// One call of a kernel. The outputs start with the same random bytes for path and twin.
struct KernelCall {
  const std::vector<Plane>& in;
  const std::vector<Plane>& out;
  const thread_info_t* threads;  // Null for the twin, and for a run on the calling thread.
};

using Kernel = std::function<int(const KernelCall&)>;

struct KernelCase {
  std::vector<PlaneShape> inputs;
  std::vector<PlaneShape> outputs;
  bool aligned_only = false;  // The kernel refuses other placements.
  bool threaded = true;       // The kernel takes a thread record.
};

// Sizes around the lane counts of all targets and around 128 bytes.
inline constexpr uint32_t kAwkwardWidths[] = {1, 2, 7, 16, 17, 31, 33, 64, 65, 127, 128, 130, 259};

// Runs `body` once for each Highway target, and expects it to dispatch to that target.
void ForEachTarget(const std::function<void()>& body);

class KernelHarness {
 public:
  // For a vector path that runs the function `vector_code` of its own, by the name under which
  // Highway exports it for dispatch.
  explicit KernelHarness(std::string vector_code) : vector_code_(std::move(vector_code)) {}

  // Expects both to succeed and to write the same bytes, the twin to use no vector code, and the
  // vector path to dispatch to its own code on each target. A `model` that is given, written from
  // the definition of the kernel alone, must write the bytes of the twin.
  void ExpectSame(const KernelCase& kernel_case, const Kernel& vector_path, const Kernel& twin,
                  const Kernel& model = nullptr);

 private:
  std::string vector_code_;
  Workers workers_{8};
};

}  // namespace test
