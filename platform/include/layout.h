// Valid as C11 and as C++.
#pragma once

#include <assert.h>
#include <stddef.h>

// Asserts a fact about a record's layout on the device, whose addresses have 32 bits. For records
// that hold addresses: one without has the same layout everywhere, and takes a plain static_assert.
#define BV_ASSERT_DEVICE_LAYOUT(...) \
  static_assert(sizeof(void*) != 4 || (__VA_ARGS__), "Not the layout of the device.")
