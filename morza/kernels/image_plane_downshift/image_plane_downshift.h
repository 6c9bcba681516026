// Reduces the bit depth of a plane.
#pragma once

#include <cstdint>

#include "morza/kernels/frame.h"

extern "C" {

// Writes each sample of `in`, shifted right by `shift` bits, to a plane of the same size. Samples
// go from 1 byte to 1, from 2 to 2 or from 2 to 1, which keeps the high byte of the shifted sample
// unless `keep_low_byte` is set. Addresses and strides are multiples of their sample size, and the
// planes do not overlap. No descriptor or plane may be null.
//
// Unlike the other kernels, this one requires `threads` and refuses more threads than the group has
// workers. With one thread, or more threads than rows, it runs on the caller and needs no group.
MORZA_API int image_plane_downshift(const image_plane_desc_t* in_desc, const uint8_t* in,
                                    const image_plane_desc_t* out_desc, uint8_t* out,
                                    uint32_t shift, bool keep_low_byte,
                                    const thread_info_t* threads);

// The scalar twin.
MORZA_API int image_plane_downshift_ref(const image_plane_desc_t* in_desc, const uint8_t* in,
                                        const image_plane_desc_t* out_desc, uint8_t* out,
                                        uint32_t shift, bool keep_low_byte);

}  // extern "C"
