#include "tests/support/kernel_harness.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <hwy/targets.h>
#include <link.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "morza/runtime/memory.h"

namespace test {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kTailBytes = bv::kVectorBytes;  // Guarded after the last row.
constexpr uint32_t kOutputSeed = 1000;

enum class Samples {
  kRandom,
  kExtreme,  // Each sample is all zeros or all ones.
  kMaximal,
};

// The largest power of two that divides a pixel, up to two bytes.
uint32_t SampleBytes(uint32_t bpp) { return bpp % 2 == 0 ? 2 : 1; }

uint32_t StrideOf(PlaneShape shape, Placement placement) {
  const uint32_t bytes = shape.width * shape.bpp;
  if (placement == Placement::kTight) return bytes;
  const uint32_t aligned = bv::RoundUp(bytes, bv::kVectorBytes);
  return placement == Placement::kAligned ? aligned : aligned + 9 * SampleBytes(shape.bpp);
}

void Fill(const Plane& plane, Samples samples, uint32_t seed) {
  for (uint32_t y = 0; y < plane.desc()->height; ++y) {
    const std::span<uint8_t> row = plane.Row(y);
    FillRandom(row, seed * 4099 + y);
    if (samples == Samples::kRandom) continue;
    // Both bytes of a pair agree in every other row, for kernels of 16-bit samples.
    for (size_t x = 0; x < row.size(); ++x) {
      const bool high = samples == Samples::kMaximal || row[y % 2 ? x : x & ~size_t{1}] >= 0x80;
      row[x] = high ? 0xFF : 0;
    }
  }
}

std::vector<Plane> MakePlanes(const std::vector<PlaneShape>& shapes, Placement placement,
                              Samples samples, uint32_t seed) {
  std::vector<Plane> planes;
  for (const PlaneShape& shape : shapes)
    Fill(planes.emplace_back(shape, placement), samples, seed++);
  return planes;
}

void ExpectSamePlanes(const std::vector<Plane>& actual, const std::vector<Plane>& expected) {
  for (size_t i = 0; i < actual.size(); ++i) {
    for (uint32_t y = 0; y < actual[i].desc()->height; ++y) {
      const std::span<uint8_t> row = actual[i].Row(y);
      const auto [got, wanted] = std::mismatch(row.begin(), row.end(), expected[i].Row(y).begin());
      ASSERT_TRUE(got == row.end()) << "Output " << i << ", row " << y << ", byte "
                                    << got - row.begin() << " is " << +*got << ", not " << +*wanted;
    }
  }
}

#ifdef HWY_COMPILE_ONLY_STATIC
// There is one target, and it is called directly.
void ExpectNoDispatch(const std::function<void()>& body) { body(); }
void ExpectOwnDispatch(const std::function<void()>& body, const std::string& /*vector_code*/) {
  body();
}
#else
// The callers of Highway's query of the supported targets, since the last Take.
class Callers {
 public:
  void Add(const void* caller) {
    const std::lock_guard lock(mutex_);
    callers_.insert(caller);
  }
  std::set<const void*> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(callers_, {});
  }

 private:
  std::mutex mutex_;
  std::set<const void*> callers_;
};

Callers& TargetQueryCallers() {
  static Callers callers;
  return callers;
}

// The name of the function at `address`, from the full symbol table of the file that it was loaded
// from; empty where that file has none.
std::string FunctionAt(const void* address) {
  Dl_info object;
  if (dladdr(address, &object) == 0 || object.dli_fname == nullptr) return {};
  std::ifstream file(object.dli_fname, std::ios::binary);
  const std::string image{std::istreambuf_iterator<char>(file), {}};
  const auto at = [&](size_t offset) { return image.data() + offset; };
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(at(0));
  if (image.size() < sizeof *header ||
      image.size() < header->e_shoff + header->e_shnum * sizeof(ElfW(Shdr))) {
    return {};
  }
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(at(header->e_shoff));
  const uintptr_t offset =
      reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(object.dli_fbase);
  for (const ElfW(Shdr) & section : std::span(sections, header->e_shnum)) {
    if (section.sh_type != SHT_SYMTAB) continue;
    const char* names = at(sections[section.sh_link].sh_offset);
    for (const ElfW(Sym) & symbol :
         std::span(reinterpret_cast<const ElfW(Sym)*>(at(section.sh_offset)),
                   section.sh_size / sizeof(ElfW(Sym)))) {
      if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && offset - symbol.st_value < symbol.st_size) {
        return names + symbol.st_name;
      }
    }
  }
  return {};
}

// The function whose dispatch table holds the code at `address`, or an empty name for other code.
// The first entry of each table is its own instance of a template, whose mangled name holds the
// table's as a source name: its length in decimal, then the name, which ends in kTable. The
// mangled name is read as it is, since not every compiler's mangling of such a template argument
// can be demangled here.
std::string DispatchedFunctionAt(const void* address) {
  static constexpr std::string_view kTable = "HighwayDispatchTable";
  static std::map<const void*, std::string> known;
  if (const auto found = known.find(address); found != known.end()) return found->second;
  const std::string mangled = FunctionAt(address);
  std::string name;
  if (const size_t end = mangled.find(kTable); end != mangled.npos) {
    for (size_t begin = end; begin > 0 && name.empty(); --begin) {
      const std::string length = std::to_string(end + kTable.size() - begin);
      if (begin >= length.size() &&
          mangled.compare(begin - length.size(), length.size(), length) == 0) {
        name = mangled.substr(begin, end - begin);
      }
    }
  }
  return known[address] = name;
}

// Any dispatch makes Highway choose a target, so a forgotten choice shows whether one happened.
void ExpectNoDispatch(const std::function<void()>& body) {
  hwy::GetChosenTarget().DeInit();
  body();
  EXPECT_FALSE(hwy::GetChosenTarget().IsInitialized()) << "Vector code ran.";
}

// The first dispatch after the choice is forgotten goes through its table's own code that chooses
// the target, which asks for the supported targets. So that call names the table.
void ExpectOwnDispatch(const std::function<void()>& body, const std::string& vector_code) {
  hwy::GetChosenTarget().DeInit();
  TargetQueryCallers().Take();
  body();
  std::set<std::string> dispatched;
  for (const void* caller : TargetQueryCallers().Take()) {
    if (std::string name = DispatchedFunctionAt(caller); !name.empty()) dispatched.insert(name);
  }
  EXPECT_THAT(dispatched, testing::ElementsAre(vector_code))
      << "The vector path ran no vector code, or code other than " << vector_code << ".";
}
#endif

std::string Describe(const KernelCase& kernel_case, Placement in, Placement out, Samples samples) {
  testing::Message text;
  for (const auto* shapes : {&kernel_case.inputs, &kernel_case.outputs}) {
    for (const auto [width, height, bpp] : *shapes)
      text << width << "x" << height << "x" << bpp << " ";
    text << "| ";
  }
  text << "placements " << static_cast<int>(in) << " and " << static_cast<int>(out) << ", samples "
       << static_cast<int>(samples);
  return text.GetString();
}

}  // namespace

Plane::Plane(PlaneShape shape, Placement placement)
    : desc_{shape.width, shape.height, {shape.bpp, 1}, StrideOf(shape, placement), shape.height},
      offset_(placement == Placement::kSkewed ? 3 * SampleBytes(shape.bpp) : 0),
      block_(nullptr, std::free) {
  const size_t rows = shape.height ? (shape.height - 1) * desc_.stride + bv::ByteWidth(desc_) : 0;
  size_ = offset_ + rows + kTailBytes;
  void* block = nullptr;
  if (posix_memalign(&block, bv::kVectorBytes, size_) != 0) throw std::bad_alloc();
  block_.reset(static_cast<uint8_t*>(std::memset(block, kGuard, size_)));
  for (uint32_t y = 0; y <= desc_.height; ++y) {
    ASAN_POISON_MEMORY_REGION(Padding(y).data(), Padding(y).size());
  }
}

Plane::Plane(PlaneShape shape, std::initializer_list<int> samples, uint32_t sample_bytes)
    : Plane(shape) {
  EXPECT_EQ(samples.size() * sample_bytes, bv::ByteWidth(desc_) * desc_.height);
  const int* next = samples.begin();
  for (uint32_t y = 0; y < desc_.height; ++y) {
    for (size_t x = 0; x < Row(y).size() && next != samples.end(); x += sample_bytes) {
      std::memcpy(&Row(y)[x], next++, sample_bytes);
    }
  }
}

Plane::~Plane() {
  for (uint32_t y = 0; block_ && y <= desc_.height; ++y) {
    const std::span<uint8_t> padding = Padding(y);
    ASAN_UNPOISON_MEMORY_REGION(padding.data(), padding.size());
    EXPECT_EQ(std::count(padding.begin(), padding.end(), kGuard), std::ssize(padding))
        << (y < desc_.height ? "The padding before row " + std::to_string(y)
                             : std::string("The guard after the last row"))
        << " was written.";
  }
}

std::span<uint8_t> Plane::Row(uint32_t y) const {
  return {bv::Row(data(), desc_.stride, y), image_plane_desc_get_byte_width(&desc_)};
}

std::span<uint8_t> Plane::Padding(uint32_t y) const {
  uint8_t* const begin = y == 0 ? block_.get() : std::to_address(Row(y - 1).end());
  return {begin, y < desc_.height ? Row(y).data() : block_.get() + size_};
}

std::vector<int> Plane::Samples(uint32_t sample_bytes) const {
  std::vector<int> samples;
  for (uint32_t y = 0; y < desc_.height; ++y) {
    for (size_t x = 0; x < Row(y).size(); x += sample_bytes) {
      std::memcpy(&samples.emplace_back(), &Row(y)[x], sample_bytes);
    }
  }
  return samples;
}

void ForEachTarget(const std::function<void()>& body) {
#ifdef HWY_COMPILE_ONLY_STATIC
  body();
#else
  static const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  for (const int64_t target : targets) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().DeInit();
    body();
    EXPECT_TRUE(hwy::GetChosenTarget().IsInitialized()) << "No vector code ran.";
  }
  hwy::SetSupportedTargetsForTest(0);
  hwy::GetChosenTarget().DeInit();
#endif
}

void KernelHarness::ExpectSame(const KernelCase& kernel_case, const Kernel& vector_path,
                               const Kernel& twin, const Kernel& model) {
  using enum Placement;
  constexpr struct {
    Placement in, out;
    Samples samples;
    uint32_t workers;  // 0: the calling thread.
  } kRuns[] = {
      {kAligned, kAligned, Samples::kRandom, 0},  {kAligned, kAligned, Samples::kExtreme, 3},
      {kAligned, kAligned, Samples::kMaximal, 1}, {kAligned, kAligned, Samples::kRandom, 8},
      {kAligned, kSkewed, Samples::kRandom, 2},   {kSkewed, kAligned, Samples::kExtreme, 0},
      {kSkewed, kSkewed, Samples::kRandom, 0},    {kTight, kTight, Samples::kRandom, 4},
  };

  uint32_t seed = 0;
  for (const auto& run : kRuns) {
    if (testing::Test::HasFailure()) return;  // One mismatch says enough.
    if (kernel_case.aligned_only && (run.in != kAligned || run.out != kAligned)) continue;
    SCOPED_TRACE(Describe(kernel_case, run.in, run.out, run.samples) + ", workers " +
                 std::to_string(run.workers));
    const auto make_outputs = [&] {
      return MakePlanes(kernel_case.outputs, run.out, Samples::kRandom, kOutputSeed);
    };
    const std::vector<Plane> in = MakePlanes(kernel_case.inputs, run.in, run.samples, seed += 16);
    const std::vector<Plane> expected = make_outputs();
    ExpectNoDispatch([&] { EXPECT_EQ(twin({in, expected, nullptr}), BV_OK); });
    if (model) {
      SCOPED_TRACE("The twin against the model");
      const std::vector<Plane> modelled = make_outputs();
      EXPECT_EQ(model({in, modelled, nullptr}), BV_OK);
      ExpectSamePlanes(expected, modelled);
    }

    const thread_info_t threads = {workers_.group(), run.workers};
    const bool on_workers = kernel_case.threaded && run.workers > 0;
    ForEachTarget([&] {
      const std::vector<Plane> out = make_outputs();
      ExpectOwnDispatch(
          [&] {
            EXPECT_EQ(vector_path({in, out, on_workers ? &threads : nullptr}), BV_OK);
          },
          vector_code_);
      ExpectSamePlanes(out, expected);
    });
  }
}

}  // namespace test

#ifndef HWY_COMPILE_ONLY_STATIC
// Takes the place of Highway's own query, which it asks in turn, to note who asked. Defined in the
// program, it answers the library's calls too.
__attribute__((visibility("default"))) int64_t hwy::SupportedTargets() {
  using Query = int64_t (*)();
  static const auto highway =
      reinterpret_cast<Query>(dlsym(RTLD_NEXT, "_ZN3hwy16SupportedTargetsEv"));
  test::TargetQueryCallers().Add(__builtin_return_address(0));
  return highway();
}
#endif
