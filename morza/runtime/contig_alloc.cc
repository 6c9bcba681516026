#include "morza/runtime/contig_alloc.h"

#include <cstring>

#include "morza/runtime/integer.h"
#include "morza/runtime/log.h"
#include "morza/runtime/status.h"
#include "platform/include/tavos.h"

// The page in front of a block holds the handle of its region.
constexpr uint32_t kHeaderBytes = bv::kPageBytes;

int contig_alloc_init() { return BV_OK; }

int contig_alloc_deinit() { return BV_OK; }

void* contig_alloc(uint32_t size) {
  const uint64_t region_size = kHeaderBytes + bv::RoundUp(size, bv::kPageBytes);
  if (!bv::FitsU32(region_size)) return nullptr;

  tavos_mem_pool_t pool;
  int rc = tavos_mem_pool_attach("DEFAULT_PHYSPOOL", &pool);
  BV_REQUIRE(rc == TAVOS_EOK, nullptr,
             "Failed to attach the DDR memory region. The error code is: %d.\n", rc);

  tavos_mem_region_attr_t attr;
  tavos_mem_region_attr_init(&attr);
  attr.mapping_type = TAVOS_MEM_MAPPING_PHYS_CONTIGUOUS;
  tavos_mem_region_attr_set_perms(&attr, TAVOS_MEM_PERM_READ_WRITE);
  tavos_mem_region_t region;
  rc = tavos_mem_region_create(&region, region_size, pool, &attr);
  BV_REQUIRE(rc == TAVOS_EOK, nullptr,
             "Failed to create the DDR memory region mapping. The error code is: %d.\n", rc);

  tavos_mem_region_attr_get(region, &attr);
  std::memcpy(attr.virtual_addr, &region, sizeof region);
  return static_cast<uint8_t*>(attr.virtual_addr) + kHeaderBytes;
}

void* contig_alloc_uncached(uint32_t size) { return contig_alloc(size); }

int contig_free(void* block) {
  if (!block) return BV_OK;
  tavos_mem_region_t region;
  std::memcpy(&region, static_cast<uint8_t*>(block) - kHeaderBytes, sizeof region);
  return tavos_mem_region_delete(region);
}

int contig_alloc_to_fd(void* /*block*/) { return -1; }
