// Power and performance votes for code that runs beside the service. They keep no state, and a
// request that fails leaves the earlier ones in force. `client` is the platform's handle, or null.
#pragma once

#include <cstdint>

#include "morza/service/telvo_records.h"
#include "platform/include/export.h"

// The quantities of initK7_with_attributes. A value of 0 or less keeps the default.
enum k7_attribute_id_t : uint32_t {
  K7_ATTR_CORE_CLOCK_MHZ = 0,  // 800. Gives the MIPS unless either of those is given.
  K7_ATTR_BUS_CLOCK_MHZ = 1,   // 250. Gives the bandwidth unless it or the usage is given.
  K7_ATTR_MAX_LATENCY_US = 2,  // 1000. Here 0 asks for the least.
  K7_ATTR_TOTAL_MIPS = 8,
  K7_ATTR_MIPS_PER_THREAD = 9,
  K7_ATTR_BUS_MB_PER_SECOND = 10,
  K7_ATTR_BUS_USAGE_PERCENT = 11,
};

struct k7_attribute_t {
  k7_attribute_id_t id;
  int32_t value;
};

enum k7_dcvs_mode_t : int32_t { K7_DCVS_OFF = 0, K7_DCVS_UP_DOWN = 1, K7_DCVS_UP_ONLY = 2 };

extern "C" {

// Votes for the application type and then for the figures. Returns TELVO_SVC_ERR_FAILED when the
// second fails, and otherwise the platform's result of the first.
MORZA_API telvo_status_t vote_k7_mcps_bw_latency(void* client, uint32_t mips_per_thread,
                                                 uint32_t mips_total, uint64_t bytes_per_second,
                                                 uint32_t usage_percent, uint32_t latency_us);

// These return 0 or TELVO_SVC_ERR_FAILED.
MORZA_API telvo_status_t vote_k7_latency(void* client, uint32_t latency_us);
MORZA_API telvo_status_t vote_k7_dcvs_v1(void* client, uint8_t enable, uint8_t option);
// A latency of 0 is not voted for, and the corners only with `set_corners`.
MORZA_API telvo_status_t vote_k7_dcvs_v2(void* client, uint8_t enable, uint32_t latency_us,
                                         uint8_t option, uint32_t set_corners,
                                         uint8_t target_corner, uint8_t min_corner,
                                         uint8_t max_corner);
MORZA_API telvo_status_t vote_remove_sleep_latency();

// Votes for a voltage corner; the highest for one that does not exist. Returns 0 or 1.
MORZA_API int vote_by_vcorner(void* client, uint32_t corner);

// These return the platform's result. The first powers the vector unit on or off; the second
// votes for the video hardware, leaving out each figure that is 0.
MORZA_API int vote_bwe_en(void* client, uint32_t enable);
MORZA_API int vote_dma_clk_bw(void* client, uint32_t core_clock, uint64_t internal_bandwidth,
                              uint64_t external_bandwidth);

// Casts all start-up votes for the default client. Returns TELVO_SVC_ERR_BAD_ATTR for an unknown
// attribute, and the platform's result when the DCVS or the clock vote fails.
MORZA_API telvo_status_t initK7_with_attributes(const k7_attribute_t* attributes, int32_t attribLen,
                                                int32_t dcvs_mode, uint32_t bwe_enab);
// Withdraws them. Always returns 0: failures are only logged.
MORZA_API telvo_status_t deinitK7(uint32_t bwe_disab);

}  // extern "C"
