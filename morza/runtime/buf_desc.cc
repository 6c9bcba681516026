#include "morza/runtime/buf_desc.h"

#include <bit>

#include "morza/runtime/contig_alloc.h"
#include "morza/runtime/heap.h"
#include "morza/runtime/integer.h"
#include "platform/include/kel.h"
#include "platform/include/tavos.h"

namespace {

buf_desc_map_mode_t ReferenceMode(bool flush) {
  return flush ? BUF_DESC_MAP_MODE_GET_FLUSH : BUF_DESC_MAP_MODE_GET;
}

void* MapForGood(const buf_desc_t& desc) {
  if (!KEL_is_present(KEL_ENTRY_MMAP)) return nullptr;
  void* ptr = KEL_mmap(nullptr, desc.size, KEL_PROT_READ_WRITE, 0, desc.fd, 0);
  return bv::AddressOf(ptr) == UINTPTR_MAX ? nullptr : ptr;
}

void* MapByReference(const buf_desc_t& desc) {
  if (!KEL_is_present(KEL_ENTRY_MMAP_GET)) return nullptr;
  void* ptr = nullptr;
  return KEL_mmap_get(desc.fd, &ptr, nullptr) == KEL_SUCCESS ? ptr : nullptr;
}

int Map(buf_desc_t* desc, buf_desc_map_mode_t mode) {
  if (!desc) return BV_FAILED;
  if (desc->fd < 0 || desc->ptr) return BV_OK;
  desc->ptr = mode == BUF_DESC_MAP_MODE_DEFAULT ? MapForGood(*desc) : MapByReference(*desc);
  if (!desc->ptr) return BV_FAILED;
  desc->map_mode = mode;
  return BV_OK;
}

int MapGroup(buf_desc_grp_t* group, buf_desc_map_mode_t mode) {
  if (!group) return BV_FAILED;
  for (uint32_t i = 0; i < group->count; ++i) {
    if (int rc = Map(&group->descs[i], mode)) {
      buf_desc_grp_unmap_range(group, 0, i);
      return rc;
    }
  }
  return BV_OK;
}

int InitContiguous(buf_desc_t* desc, uint32_t size, void* (*allocate)(uint32_t)) {
  if (!desc) return BV_FAILED;
  buf_desc_nullify(desc);
  void* block = allocate(size);
  return block ? buf_desc_init(desc, contig_alloc_to_fd(block), block, size, 0, 0) : BV_FAILED;
}

// The callbacks behind the group functions, and what they are given as their context.

struct Source {
  const buf_desc_t* descs;
  const buf_desc_grp_alloc_req_t* reqs;
  uint32_t align;
};

int InitAsCopy(buf_desc_t* desc, uint32_t index, void* ctx) {
  return buf_desc_init_from_desc(desc, &static_cast<Source*>(ctx)->descs[index]);
}

int InitOnHeap(buf_desc_t* desc, uint32_t index, void* ctx) {
  const auto* source = static_cast<Source*>(ctx);
  return buf_desc_heap_aligned_alloc_init(desc, source->reqs[index].size, source->align);
}

int InitInPool(buf_desc_t* desc, uint32_t index, void* ctx) {
  return buf_desc_contig_alloc_init(desc, static_cast<Source*>(ctx)->reqs[index].size);
}

template <void (*kDestroy)(buf_desc_t*)>
void DestroyWith(buf_desc_t* desc, uint32_t /*index*/, void* /*ctx*/) {
  kDestroy(desc);
}

// A source without an array fails like a missing callback: only when there is something to make.
int InitGroup(buf_desc_grp_t* group, uint32_t count, Source source, buf_desc_init_cb_t init,
              buf_desc_destroy_cb_t destroy) {
  const bool has_array = source.descs || source.reqs;
  return buf_desc_grp_init_using_cb(group, count, has_array ? init : nullptr, destroy, &source);
}

}  // namespace

void buf_desc_nullify(buf_desc_t* desc) {
  if (desc) *desc = {.fd = BUF_DESC_NO_FD};
}

bool buf_desc_is_null(const buf_desc_t* desc) {
  return !desc || (desc->fd < 0 && !desc->ptr && desc->size == 0);
}

int buf_desc_init(buf_desc_t* desc, int32_t fd, void* ptr, uint32_t size, uint32_t offset,
                  uint64_t opaque) {
  if (!desc) return BV_FAILED;
  *desc = {fd, ptr, size, offset, opaque, BUF_DESC_MAP_MODE_DEFAULT};
  return BV_OK;
}

int buf_desc_init_from_desc(buf_desc_t* desc, const buf_desc_t* src) {
  if (src) return buf_desc_init(desc, src->fd, src->ptr, src->size, src->offset, src->opaque);
  buf_desc_nullify(desc);
  return BV_FAILED;
}

int buf_desc_map(buf_desc_t* desc) { return Map(desc, BUF_DESC_MAP_MODE_DEFAULT); }

int buf_desc_map_get(buf_desc_t* desc, bool flush) { return Map(desc, ReferenceMode(flush)); }

int buf_desc_unmap(buf_desc_t* desc) {
  if (!desc) return BV_FAILED;
  if (desc->fd < 0 || !desc->ptr || desc->map_mode == BUF_DESC_MAP_MODE_DEFAULT) return BV_OK;
  if (!KEL_is_present(KEL_ENTRY_MMAP_PUT) || desc->map_mode > BUF_DESC_MAP_MODE_GET_FLUSH) {
    return BV_FAILED;
  }
  if (desc->map_mode == BUF_DESC_MAP_MODE_GET_FLUSH) {
    tavos_mem_cache_clean(desc->ptr, desc->size, TAVOS_MEM_CACHE_FLUSH, TAVOS_MEM_DCACHE);
  }
  if (int rc = KEL_mmap_put(desc->fd)) return rc;
  desc->ptr = nullptr;
  desc->map_mode = BUF_DESC_MAP_MODE_DEFAULT;
  return BV_OK;
}

int buf_desc_heap_alloc_init(buf_desc_t* desc, uint32_t size) {
  return buf_desc_heap_aligned_alloc_init(desc, size, 0);
}

int buf_desc_heap_aligned_alloc_init(buf_desc_t* desc, uint32_t size, uint32_t align) {
  buf_desc_nullify(desc);
  if (!desc || size == 0 || std::popcount(align) > 1) return BV_FAILED;
  void* block = bv::HeapAlloc(size, align);
  return block ? buf_desc_init(desc, BUF_DESC_NO_FD, block, size, 0, 0) : BV_FAILED;
}

void buf_desc_heap_alloc_destroy(buf_desc_t* desc) {
  if (desc) bv::HeapFree(desc->ptr);
  buf_desc_nullify(desc);
}

int buf_desc_contig_alloc_init(buf_desc_t* desc, uint32_t size) {
  return InitContiguous(desc, size, contig_alloc);
}

int buf_desc_contig_alloc_uncached_init(buf_desc_t* desc, uint32_t size) {
  return InitContiguous(desc, size, contig_alloc_uncached);
}

void buf_desc_contig_alloc_destroy(buf_desc_t* desc) {
  if (desc) contig_free(desc->ptr);
  buf_desc_nullify(desc);
}

void buf_desc_grp_nullify(buf_desc_grp_t* group) {
  if (group) *group = {};
}

bool buf_desc_grp_is_null(const buf_desc_grp_t* group) {
  return !group || (!group->descs && group->count == 0);
}

int buf_desc_grp_init(buf_desc_grp_t* group, const buf_desc_t* descs, uint32_t count) {
  return InitGroup(group, count, {.descs = descs}, InitAsCopy, nullptr);
}

int buf_desc_grp_init_from_desc_grp(buf_desc_grp_t* group, const buf_desc_grp_t* src) {
  return src ? buf_desc_grp_init(group, src->descs, src->count) : BV_FAILED;
}

void buf_desc_grp_destroy(buf_desc_grp_t* group) {
  buf_desc_grp_destroy_using_cb(group, nullptr, nullptr);
}

int buf_desc_grp_init_using_cb(buf_desc_grp_t* group, uint32_t count, buf_desc_init_cb_t init,
                               buf_desc_destroy_cb_t destroy, void* ctx) {
  if (!group) return BV_FAILED;
  *group = {};
  if (count == 0) return BV_OK;
  if (!init) return BV_FAILED;
  group->descs = bv::HeapArray<buf_desc_t>(count);
  if (!group->descs) return BV_FAILED;

  for (; group->count < count; ++group->count) {
    if (int rc = init(&group->descs[group->count], group->count, ctx)) {
      buf_desc_grp_destroy_using_cb(group, destroy, ctx);
      return rc;
    }
  }
  return BV_OK;
}

void buf_desc_grp_destroy_using_cb(buf_desc_grp_t* group, buf_desc_destroy_cb_t destroy,
                                   void* ctx) {
  if (!group) return;
  for (uint32_t i = 0; destroy && i < group->count; ++i) destroy(&group->descs[i], i, ctx);
  bv::HeapFree(group->descs);
  *group = {};
}

int buf_desc_grp_heap_alloc_init(buf_desc_grp_t* group, const buf_desc_grp_alloc_req_t* reqs,
                                 uint32_t count) {
  return buf_desc_grp_heap_aligned_alloc_init(group, 0, reqs, count);
}

int buf_desc_grp_heap_aligned_alloc_init(buf_desc_grp_t* group, uint32_t align,
                                         const buf_desc_grp_alloc_req_t* reqs, uint32_t count) {
  return InitGroup(group, count, {.reqs = reqs, .align = align}, InitOnHeap,
                   DestroyWith<buf_desc_heap_alloc_destroy>);
}

void buf_desc_grp_heap_alloc_destroy(buf_desc_grp_t* group) {
  buf_desc_grp_destroy_using_cb(group, DestroyWith<buf_desc_heap_alloc_destroy>, nullptr);
}

int buf_desc_grp_contig_alloc_init(buf_desc_grp_t* group, const buf_desc_grp_alloc_req_t* reqs,
                                   uint32_t count) {
  return InitGroup(group, count, {.reqs = reqs}, InitInPool,
                   DestroyWith<buf_desc_contig_alloc_destroy>);
}

void buf_desc_grp_contig_alloc_destroy(buf_desc_grp_t* group) {
  buf_desc_grp_destroy_using_cb(group, DestroyWith<buf_desc_contig_alloc_destroy>, nullptr);
}

int buf_desc_grp_map(buf_desc_grp_t* group) { return MapGroup(group, BUF_DESC_MAP_MODE_DEFAULT); }

int buf_desc_grp_map_get(buf_desc_grp_t* group, bool flush) {
  return MapGroup(group, ReferenceMode(flush));
}

int buf_desc_grp_unmap(buf_desc_grp_t* group) {
  return group ? buf_desc_grp_unmap_range(group, 0, group->count) : BV_FAILED;
}

int buf_desc_grp_unmap_range(buf_desc_grp_t* group, uint32_t first, uint32_t end) {
  if (end <= first) return BV_OK;
  if (!group || end > group->count) return BV_FAILED;
  for (uint32_t i = first; i < end; ++i) {
    if (int rc = buf_desc_unmap(&group->descs[i])) return rc;
  }
  return BV_OK;
}
