// KEL's power interface. A result is 0 on success, and otherwise a code of the platform's own.
#pragma once

#include <cstdint>

#include "platform/include/export.h"

enum kel_power_request_type_t : uint32_t {
  KEL_POWER_MIPS_BW = 1,
  KEL_POWER_BWE = 2,
  KEL_POWER_APPTYPE = 3,
  KEL_POWER_DCVS = 5,
  KEL_POWER_DCVS_V2 = 7,
  KEL_POWER_TRIMO = 8,
};

constexpr uint32_t KEL_POWER_APPTYPE_COMPUTE = 4;

// What dynamic clock and voltage scaling may do.
constexpr uint8_t KEL_DCVS_ADJUST_UP_DOWN = 1;
constexpr uint8_t KEL_DCVS_ADJUST_UP_ONLY = 2;
constexpr uint8_t KEL_DCVS_SAVE_POWER = 4;
constexpr uint8_t KEL_DCVS_PERFORMANCE = 16;

constexpr uint8_t KEL_DCVS_LOWEST_CORNER = 1;
constexpr uint8_t KEL_DCVS_HIGHEST_CORNER = 7;

// In all these records a value counts only when the flag before it is set.

struct kel_power_mips_bw_t {
  bool set_mips;
  uint32_t mips_per_thread;
  uint32_t mips_total;
  bool set_bus_bw;
  uint64_t bus_bytes_per_second;
  uint16_t bus_usage_percent;
  bool set_latency;
  uint32_t latency_us;
  bool operator==(const kel_power_mips_bw_t&) const = default;
};

struct kel_power_dcvs_t {
  uint8_t enable;
  uint8_t option;
  bool operator==(const kel_power_dcvs_t&) const = default;
};

struct kel_power_dcvs_v2_t {
  uint8_t enable;
  uint8_t option;
  bool set_latency;
  uint32_t latency_us;
  bool set_corners;
  uint8_t target_corner, min_corner, max_corner;
  bool operator==(const kel_power_dcvs_v2_t&) const = default;
};

struct kel_power_bus_t {
  bool set;
  uint64_t bandwidth;
  uint16_t usage_percent;
  bool operator==(const kel_power_bus_t&) const = default;
};

struct kel_power_trimo_t {
  bool set_core_clock;
  uint32_t core_clock;
  bool set_aux_clock;
  kel_power_bus_t external_bus;
  kel_power_bus_t internal_bus;
  bool operator==(const kel_power_trimo_t&) const = default;
};

// The type says which one of the other fields is read.
struct kel_power_request_t {
  kel_power_request_type_t type;
  kel_power_mips_bw_t mips_bw;
  bool bwe_power_on;
  uint32_t apptype;
  kel_power_dcvs_t dcvs;
  kel_power_dcvs_v2_t dcvs_v2;
  kel_power_trimo_t trimo;
  bool operator==(const kel_power_request_t&) const = default;
};

constexpr int KEL_POWER_ANY_LATENCY = -1;

extern "C" {

// Casts one vote. A null `client` is the default one.
MORZA_API int KEL_power_set(void* client, const kel_power_request_t* request);
// Asks for absolute clocks.
MORZA_API int KEL_power_request(int dsp_mhz, int bus_mhz, int max_latency_us);

}  // extern "C"
