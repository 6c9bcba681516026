// The library's use of the heap. Nothing here throws: a failed allocation gives null.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/include/tavos.h"

namespace bv {

// An uninitialised block. `align` is a power of two, or 0 for that of any scalar.
inline void* HeapAlloc(size_t size, size_t align = 0) { return tavos_heap_alloc(size, align); }

// Frees what HeapAlloc or HeapArray gave. Ignores null.
inline void HeapFree(const void* block) { tavos_heap_free(const_cast<void*>(block)); }

// `count` value-initialised records.
template <class T>
T* HeapArray(size_t count) {
  static_assert(std::is_trivially_destructible_v<T>);
  size_t size;
  if (__builtin_mul_overflow(count, sizeof(T), &size)) return nullptr;
  auto* array = static_cast<T*>(HeapAlloc(size, alignof(T)));
  if (array) std::uninitialized_value_construct_n(array, count);
  return array;
}

struct HeapDeleter {
  void operator()(const void* block) const { HeapFree(block); }
};

// Owns what HeapAlloc or HeapArray gave.
template <class T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

// The base of classes that are made with `new`, which then yields null instead of throwing.
struct HeapObject {
  static void* operator new(size_t size) noexcept { return HeapAlloc(size); }
  static void operator delete(void* block) noexcept { HeapFree(block); }
};

}  // namespace bv
