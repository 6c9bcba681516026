/*
 * Maps descriptors into the process and lends out one static block as SKRA. KEL_mmap_get and
 * KEL_mmap_put share a table of counted mappings: the first get maps the whole file, later ones
 * return the same address, and the last put unmaps it. KEL_mmap bypasses that table, so
 * LiveMapReferences does not see its mappings. One mutex guards both the table and the SKRA flag.
 */
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/os/control.h"

using standin::Call;
using standin::Fails;

namespace {

// A mapping of a descriptor. One without references is a free slot.
struct Mapping {
  int fd;
  void* addr;
  size_t size;
  uint32_t references;
};

constinit std::mutex mutex;
constinit std::array<Mapping, 1024> mappings = {};

// SKRA is a single page, which has one holder at a time.
alignas(4096) uint8_t skra[256 * 1024];
bool skra_held = false;

Mapping* FindMapping(int fd) {
  // A freed slot keeps its old descriptor, and the system reuses descriptor numbers, so the number
  // alone would find mappings that are gone.
  auto* found = std::ranges::find_if(
      mappings, [&](const Mapping& mapping) { return mapping.references > 0 && mapping.fd == fd; });
  return found == mappings.end() ? nullptr : found;
}

Mapping* AddMapping(int fd) {
  Mapping* slot = std::ranges::find(mappings, 0u, &Mapping::references);
  struct stat file;
  if (slot == mappings.end() || fstat(fd, &file) != 0 || file.st_size > UINT32_MAX) return nullptr;
  const auto size = static_cast<size_t>(file.st_size);
  // An empty file fails here, since mmap rejects a length of 0.
  void* addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (addr == MAP_FAILED) return nullptr;
  *slot = {fd, addr, size, 0};
  // Still without references, so the slot counts as free until the caller adds one, which it must
  // do under the same lock.
  return slot;
}

void Report(uint32_t* out, uint32_t value) {
  if (out) *out = value;
}

}  // namespace

void* KEL_mmap(void* addr, uint32_t size, int prot, int /*flags*/, int fd, long offset) {
  if (Fails(Call::kMap)) return MAP_FAILED;
  // `prot` goes to mmap untranslated, which works only while the two sets of flags agree.
  static_assert(KEL_PROT_READ_WRITE == (PROT_READ | PROT_WRITE));
  return mmap(addr, size, prot, MAP_SHARED, fd, offset);
}

int KEL_mmap_get(int fd, void** addr, uint64_t* phys_addr) {
  if (Fails(Call::kMap)) return KEL_EFAILED;
  const std::lock_guard lock(mutex);
  Mapping* mapping = FindMapping(fd);
  if (!mapping) mapping = AddMapping(fd);
  if (!mapping) return KEL_EFAILED;
  ++mapping->references;
  *addr = mapping->addr;
  if (phys_addr) *phys_addr = 0;  // Not known to a process.
  return KEL_SUCCESS;
}

int KEL_mmap_put(int fd) {
  if (Fails(Call::kUnmap)) return KEL_EFAILED;
  const std::lock_guard lock(mutex);
  Mapping* mapping = FindMapping(fd);
  if (!mapping) return KEL_EFAILED;
  if (--mapping->references == 0) munmap(mapping->addr, mapping->size);
  return KEL_SUCCESS;
}

size_t standin::LiveMapReferences() {
  const std::lock_guard lock(mutex);
  size_t references = 0;
  // Counts gets rather than mappings: two gets of one descriptor add 2. Free slots add 0.
  for (const Mapping& mapping : mappings) references += mapping.references;
  return references;
}

int KEL_query_total_SKRA(uint32_t* size, uint32_t* num_pages) {
  if (Fails(Call::kSkraQuery)) return KEL_EFAILED;
  Report(size, sizeof skra);
  Report(num_pages, 1);
  return KEL_SUCCESS;
}

int KEL_query_avail_SKRA(uint32_t* free_size, uint32_t* largest_block, uint32_t* num_pages) {
  if (Fails(Call::kSkraQuery)) return KEL_EFAILED;
  const std::lock_guard lock(mutex);
  const uint32_t free_pages = skra_held ? 0 : 1;
  // Either the whole block, 262144 bytes, or 0 while it is held.
  Report(free_size, free_pages * sizeof skra);
  Report(largest_block, free_pages * sizeof skra);
  Report(num_pages, free_pages);
  return KEL_SUCCESS;
}

void* KEL_request_SKRA(uint32_t size, uint32_t /*single_page*/) {
  if (Fails(Call::kSkraRequest)) return nullptr;
  const std::lock_guard lock(mutex);
  // Even a small request takes the whole block, so a second one fails until the release.
  if (skra_held || size > sizeof skra) return nullptr;
  skra_held = true;
  return skra;
}

int KEL_release_SKRA(void* block) {
  const std::lock_guard lock(mutex);
  // Accepts only the address that the request returned, and only once per request.
  if (!skra_held || block != skra) return KEL_EFAILED;
  skra_held = false;
  return KEL_SUCCESS;
}
