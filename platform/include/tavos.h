// The services of the tavos operating system. Unless noted, an int result is 0 on success.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstddef>
#include <cstdint>

#include "platform/include/export.h"

constexpr int TAVOS_EOK = 0;
constexpr int TAVOS_EFAILED = 1;

// Storage for a mutex of any of the three kinds.
struct tavos_mutex_t {
  pthread_mutex_t native;
};
// Initialises a plain mutex of static storage duration.
#define TAVOS_MUTEX_INIT \
  { PTHREAD_MUTEX_INITIALIZER }

struct tavos_sem_t {
  sem_t native;
};

using tavos_thread_t = uint32_t;
using tavos_thread_entry_t = void (*)(void* arg);

constexpr size_t TAVOS_THREAD_NAME_SIZE = 16;
constexpr uint16_t TAVOS_THREAD_DEFAULT_PRIORITY = 100;
constexpr int TAVOS_THREAD_NO_PRIORITY = -1;

enum tavos_join_mode_t : uint16_t {
  TAVOS_THREAD_JOIN_DEFAULT = 0,  // Joinable.
  TAVOS_THREAD_JOINABLE = 1,
  TAVOS_THREAD_DETACHED = 2,
};

// A default-constructed attribute holds the system's defaults.
struct tavos_thread_attr_t {
  char name[TAVOS_THREAD_NAME_SIZE] = {};
  uint16_t priority = TAVOS_THREAD_DEFAULT_PRIORITY;
  tavos_join_mode_t join_mode = TAVOS_THREAD_JOIN_DEFAULT;
  void* stack_addr = nullptr;
  uint32_t stack_size = 0;
};

using tavos_mem_pool_t = uint32_t;
using tavos_mem_region_t = uintptr_t;

constexpr uint32_t TAVOS_MEM_PERM_READ_WRITE = 3;
constexpr uint32_t TAVOS_MEM_MAPPING_PHYS_CONTIGUOUS = 1;

struct tavos_mem_region_attr_t {
  uint32_t mapping_type;
  uint32_t perms;
  void* virtual_addr;
};

constexpr int TAVOS_BWE_NOT_ENOUGH_FREE = -1;
constexpr int TAVOS_BWE_ALREADY_RESERVED = -2;
constexpr int TAVOS_BWE_RESERVE_FAILED = -3;

enum tavos_cache_op_t { TAVOS_MEM_CACHE_FLUSH = 0, TAVOS_MEM_CACHE_FLUSH_INVALIDATE = 2 };
enum tavos_cache_type_t { TAVOS_MEM_DCACHE = 1 };

extern "C" {

// Plain mutexes.
MORZA_API void tavos_mutex_init(tavos_mutex_t* mutex);
MORZA_API void tavos_mutex_lock(tavos_mutex_t* mutex);
MORZA_API int tavos_mutex_try_lock(tavos_mutex_t* mutex);
MORZA_API void tavos_mutex_unlock(tavos_mutex_t* mutex);
MORZA_API void tavos_mutex_destroy(tavos_mutex_t* mutex);

// Recursive mutexes.
MORZA_API void tavos_rmutex_init(tavos_mutex_t* mutex);
MORZA_API void tavos_rmutex_lock(tavos_mutex_t* mutex);
MORZA_API int tavos_rmutex_try_lock(tavos_mutex_t* mutex);
MORZA_API void tavos_rmutex_unlock(tavos_mutex_t* mutex);
MORZA_API void tavos_rmutex_destroy(tavos_mutex_t* mutex);

// Priority-inheriting mutexes.
MORZA_API void tavos_pimutex_init(tavos_mutex_t* mutex);
MORZA_API void tavos_pimutex_lock(tavos_mutex_t* mutex);
MORZA_API int tavos_pimutex_try_lock(tavos_mutex_t* mutex);
MORZA_API void tavos_pimutex_unlock(tavos_mutex_t* mutex);
MORZA_API void tavos_pimutex_destroy(tavos_mutex_t* mutex);

// Counting semaphores.
MORZA_API void tavos_sem_init(tavos_sem_t* sem, uint32_t count);
MORZA_API void tavos_sem_up(tavos_sem_t* sem);
MORZA_API void tavos_sem_down(tavos_sem_t* sem);
MORZA_API int tavos_sem_try_down(tavos_sem_t* sem);
MORZA_API void tavos_sem_destroy(tavos_sem_t* sem);

// Sleeps while `*word` is `expected`. May return early, so callers test again.
MORZA_API void tavos_futex_wait(uint32_t* word, uint32_t expected);
// Wakes up to `count` of the threads that sleep on `word`.
MORZA_API void tavos_futex_wake(uint32_t* word, int count);

MORZA_API int tavos_thread_create(tavos_thread_t* id, const tavos_thread_attr_t* attr,
                                  tavos_thread_entry_t entry, void* arg);
// Returns once the thread has ended. `status` may be null.
MORZA_API int tavos_thread_join(tavos_thread_t id, int* status);
MORZA_API tavos_thread_t tavos_thread_get_id();
// Returns TAVOS_THREAD_NO_PRIORITY on failure.
MORZA_API int tavos_thread_get_priority(tavos_thread_t id);

// The heap. `align` is a power of two, or 0 for that of any scalar. Returns null on failure.
MORZA_API void* tavos_heap_alloc(size_t size, size_t align);
// Ignores null.
MORZA_API void tavos_heap_free(void* block);

// Page-granular regions of a memory pool.
MORZA_API int tavos_mem_pool_attach(const char* name, tavos_mem_pool_t* pool);
MORZA_API void tavos_mem_region_attr_init(tavos_mem_region_attr_t* attr);
MORZA_API void tavos_mem_region_attr_set_perms(tavos_mem_region_attr_t* attr, uint32_t perms);
MORZA_API int tavos_mem_region_create(tavos_mem_region_t* region, uint32_t size,
                                      tavos_mem_pool_t pool, const tavos_mem_region_attr_t* attr);
MORZA_API int tavos_mem_region_attr_get(tavos_mem_region_t region, tavos_mem_region_attr_t* attr);
MORZA_API int tavos_mem_region_delete(tavos_mem_region_t region);

MORZA_API int tavos_mem_cache_clean(const void* addr, uint32_t size, tavos_cache_op_t op,
                                    tavos_cache_type_t type);

// The number of vector contexts: 128-byte ones in bits 8 to 15, 64-byte ones in the low byte.
MORZA_API int tavos_bwe_get_units();
// Reserves vector contexts for the process. Returns their number, or a TAVOS_BWE_* code.
MORZA_API int tavos_bwe_reserve(int count);
MORZA_API int tavos_bwe_cancel_reserve();

// The processor's spin-wait hint, for about `cycles` cycles.
MORZA_API void tavos_pause(uint32_t cycles);
MORZA_API uint64_t tavos_get_core_pcycles();
MORZA_API uint64_t tavos_sysclock_get_hw_ticks();
MORZA_API uint64_t tavos_timer_timetick_to_us(uint64_t ticks);

}  // extern "C"

// The number of 128-byte vector contexts.
inline uint8_t tavos_bwe_count_128b() { return static_cast<uint8_t>(tavos_bwe_get_units() >> 8); }
