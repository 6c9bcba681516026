#include "morza/runtime/bv_core_resource.h"

#include <algorithm>

#include "morza/runtime/log.h"
#include "platform/include/kel.h"

int bv_skra_get_total_size(uint32_t* size) { return KEL_query_total_SKRA(size, nullptr); }

int bv_skra_get_avail_size(uint32_t* size) { return KEL_query_avail_SKRA(nullptr, size, nullptr); }

void* bv_skra_alloc_range(uint32_t min_size, uint32_t max_size, uint32_t* got) {
  constexpr int kAttempts = 5;
  if (min_size > max_size) return nullptr;
  if (got) *got = 0;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint32_t size, num_pages;
    const int rc = KEL_query_total_SKRA(&size, &num_pages);
    BV_REQUIRE(rc == KEL_SUCCESS, nullptr, "Unable to query total SKRA, ret: %d\n", rc);
    if (size < min_size || size == 0) return nullptr;
    if (max_size != 0) size = std::min(size, max_size);

    if (void* block = KEL_request_SKRA(size, /*single_page=*/true)) {
      if (got) *got = size;
      return block;
    }
  }
  return nullptr;
}

void* bv_skra_alloc(uint32_t size, uint32_t* got) { return bv_skra_alloc_range(size, size, got); }

int bv_skra_free(void* block) { return block ? KEL_release_SKRA(block) : KEL_SUCCESS; }
