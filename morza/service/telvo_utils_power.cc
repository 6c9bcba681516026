#include "morza/service/telvo_utils_power.h"

#include <algorithm>
#include <optional>
#include <span>

#include "morza/runtime/integer.h"
#include "morza/runtime/status.h"
#include "morza/service/utils_log.h"
#include "platform/include/kel.h"
#include "platform/include/kel_power.h"

namespace {

constexpr void* kDefaultClient = nullptr;
constexpr uint32_t kBytesPerMegabyte = 1'000'000;

int Request(void* client, const kel_power_request_t& request) {
  return KEL_power_set(client, &request);
}

telvo_status_t Vote(void* client, const kel_power_request_t& request) {
  if (Request(client, request) == KEL_SUCCESS) return TELVO_SVC_OK;
  UTILS_ERROR("KEL_power_set() failed!! \n");
  return TELVO_SVC_ERR_FAILED;
}

int VoteForAppType(void* client) {
  const int rc = Request(client, {.type = KEL_POWER_APPTYPE, .apptype = KEL_POWER_APPTYPE_COMPUTE});
  if (rc != KEL_SUCCESS) UTILS_ERROR("KEL_power_set()/KEL_power_set_apptype, result %d\n", rc);
  return rc;
}

int VoteForVectorUnit(void* client, bool on) {
  const int rc = Request(client, {.type = KEL_POWER_BWE, .bwe_power_on = on});
  if (rc != KEL_SUCCESS) UTILS_ERROR("KEL_power_set()/KEL_power_set_BWE, result %d\n", rc);
  return rc;
}

kel_power_request_t ClockRequest(uint32_t mips_per_thread, uint32_t mips_total,
                                 uint64_t bytes_per_second, uint16_t usage_percent,
                                 uint32_t latency_us) {
  return {.type = KEL_POWER_MIPS_BW,
          .mips_bw = {true, mips_per_thread, mips_total, true, bytes_per_second, usage_percent,
                      true, latency_us}};
}

// What the start-up attributes gave.
struct Attributes {
  std::optional<uint32_t> core_mhz, bus_mhz, latency_us;
  std::optional<uint32_t> mips_total, mips_per_thread, megabytes_per_second, usage_percent;

  // Null for an unknown id.
  std::optional<uint32_t>* Find(k7_attribute_id_t id) {
    switch (id) {
      case K7_ATTR_CORE_CLOCK_MHZ:
        return &core_mhz;
      case K7_ATTR_BUS_CLOCK_MHZ:
        return &bus_mhz;
      case K7_ATTR_MAX_LATENCY_US:
        return &latency_us;
      case K7_ATTR_TOTAL_MIPS:
        return &mips_total;
      case K7_ATTR_MIPS_PER_THREAD:
        return &mips_per_thread;
      case K7_ATTR_BUS_MB_PER_SECOND:
        return &megabytes_per_second;
      case K7_ATTR_BUS_USAGE_PERCENT:
        return &usage_percent;
    }
    return nullptr;
  }
};

std::optional<Attributes> ReadAttributes(std::span<const k7_attribute_t> list) {
  Attributes attributes;
  for (const k7_attribute_t& attribute : list) {
    std::optional<uint32_t>* quantity = attributes.Find(attribute.id);
    if (!quantity) {
      UTILS_ERROR("Unsupported attribute ID %d \n", attribute.id);
      return std::nullopt;
    }
    if (attribute.value > 0) *quantity = attribute.value;
    if (attribute.value == 0 && attribute.id == K7_ATTR_MAX_LATENCY_US) *quantity = 1;
  }
  return attributes;
}

int VoteForStartUpDcvs(int32_t mode) {
  const kel_power_dcvs_t dcvs = {
      .enable = mode == K7_DCVS_UP_DOWN || mode == K7_DCVS_UP_ONLY,
      .option = mode == K7_DCVS_UP_DOWN ? KEL_DCVS_ADJUST_UP_DOWN : KEL_DCVS_ADJUST_UP_ONLY};
  if (int rc = Request(kDefaultClient, {.type = KEL_POWER_DCVS, .dcvs = dcvs})) {
    UTILS_INFO("initK7_with_attributes DCVS settings FAILED, result %d\n", rc);
    return rc;
  }
  UTILS_INFO("pelkit_initK7 DCVS en: %d mode: %d ", dcvs.enable, dcvs.option);
  return KEL_SUCCESS;
}

int VoteForStartUpClocks(const Attributes& given) {
  // The core runs two threads at its clock, and the bus moves 16 bytes in a cycle.
  const uint32_t per_thread =
      given.mips_per_thread.value_or(given.mips_total.value_or(given.core_mhz.value_or(800)));
  const uint32_t total = given.mips_total.value_or(2 * per_thread);
  const uint64_t megabytes = given.megabytes_per_second ? *given.megabytes_per_second
                             : given.usage_percent      ? 8000
                                                   : 16 * uint64_t{given.bus_mhz.value_or(250)};
  const uint32_t usage = given.usage_percent.value_or(50);
  const uint32_t latency = given.latency_us.value_or(1000);

  if (int rc =
          Request(kDefaultClient,
                  ClockRequest(per_thread, total, megabytes * kBytesPerMegabyte, usage, latency))) {
    UTILS_INFO("initK7_with_attributes clock settings FAILED, result %d\n", rc);
    return rc;
  }
  UTILS_INFO("pelkit_initK7 votes %d total MCPS, %d MCPS per thread.", total, per_thread);
  UTILS_INFO("pelkit_initK7 votes bus BW %d MB/sec, bus usage %d percent, and max latency %d uSec",
             megabytes, usage, latency);
  return KEL_SUCCESS;
}

}  // namespace

telvo_status_t vote_k7_mcps_bw_latency(void* client, uint32_t mips_per_thread, uint32_t mips_total,
                                       uint64_t bytes_per_second, uint32_t usage_percent,
                                       uint32_t latency_us) {
  UTILS_VOTE("Voting for client 0x%x: %u/%u mips/perthread, %u latency, %llu Bps @ %u percent...\n",
             bv::AddressOf(client), mips_total, mips_per_thread, latency_us, bytes_per_second,
             usage_percent);
  const int app_type_result = VoteForAppType(client);
  const telvo_status_t status =
      Vote(client,
           ClockRequest(mips_per_thread, mips_total, bytes_per_second, usage_percent, latency_us));
  return status == TELVO_SVC_OK ? app_type_result : status;
}

telvo_status_t vote_k7_latency(void* client, uint32_t latency_us) {
  UTILS_VOTE("Voting for latency %u...\n", latency_us);
  return Vote(client, {.type = KEL_POWER_MIPS_BW,
                       .mips_bw = {.set_latency = true, .latency_us = latency_us}});
}

telvo_status_t vote_k7_dcvs_v1(void* client, uint8_t enable, uint8_t option) {
  UTILS_VOTE("Voting client 0x%x for DCVS: %u en, %u option\n", bv::AddressOf(client), enable,
             option);
  return Vote(client, {.type = KEL_POWER_DCVS, .dcvs = {enable, option}});
}

telvo_status_t vote_k7_dcvs_v2(void* client, uint8_t enable, uint32_t latency_us, uint8_t option,
                               uint32_t set_corners, uint8_t target_corner, uint8_t min_corner,
                               uint8_t max_corner) {
  UTILS_VOTE("Voting for DCVS: %u latency, %u option, %u tgtcorner...\n", latency_us, option,
             target_corner);
  kel_power_dcvs_v2_t dcvs = {enable, option, latency_us != 0, latency_us, set_corners != 0};
  if (set_corners) {
    dcvs.target_corner = target_corner;
    dcvs.min_corner = min_corner;
    dcvs.max_corner = max_corner;
  }
  return Vote(client, {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = dcvs});
}

telvo_status_t vote_remove_sleep_latency() {
  UTILS_VOTE("Removing DCVS sleep...\n");
  return Vote(kDefaultClient, {.type = KEL_POWER_DCVS_V2,
                               .dcvs_v2 = {.enable = true, .option = KEL_DCVS_SAVE_POWER}});
}

int vote_by_vcorner(void* client, uint32_t corner) {
  const bool exists = corner >= KEL_DCVS_LOWEST_CORNER && corner <= KEL_DCVS_HIGHEST_CORNER;
  const kel_power_dcvs_v2_t dcvs = {
      .option = KEL_DCVS_PERFORMANCE,
      .set_corners = true,
      .target_corner = exists ? static_cast<uint8_t>(corner) : KEL_DCVS_HIGHEST_CORNER};
  const int rc = Request(client, {.type = KEL_POWER_DCVS_V2, .dcvs_v2 = dcvs});
  if (rc == KEL_SUCCESS) return BV_OK;
  UTILS_ERROR("Unable to set DCVS options %s, ret: %d\n", __func__, rc);
  return BV_FAILED;
}

int vote_bwe_en(void* client, uint32_t enable) {
  if (enable) {
    UTILS_VOTE("Enabling BWE...\n");
  } else {
    UTILS_VOTE("Disabling BWE...\n");
  }
  return VoteForVectorUnit(client, enable);
}

int vote_dma_clk_bw(void* client, uint32_t core_clock, uint64_t internal_bandwidth,
                    uint64_t external_bandwidth) {
  constexpr uint16_t kFullUsage = 100;
  UTILS_TRACE("%s: core_clk/int_bw/ext_bw %d/%llu/%llu\n", __func__, core_clock, internal_bandwidth,
              external_bandwidth);
  const kel_power_trimo_t trimo = {
      .set_core_clock = core_clock != 0,
      .core_clock = core_clock,
      .external_bus = {external_bandwidth != 0, external_bandwidth, kFullUsage},
      .internal_bus = {internal_bandwidth != 0, internal_bandwidth, kFullUsage}};
  const int rc = Request(client, {.type = KEL_POWER_TRIMO, .trimo = trimo});
  if (rc != KEL_SUCCESS) UTILS_ERROR("%s: Unable to vote for TRIMO, ret=%d\n", __func__, rc);
  return rc;
}

telvo_status_t initK7_with_attributes(const k7_attribute_t* attributes, int32_t attribLen,
                                      int32_t dcvs_mode, uint32_t bwe_enab) {
  UTILS_TRACE("Entering initK7_with_attributes() attribLen %d, dcvs_mode %d, bwe_enab %d...\n",
              attribLen, dcvs_mode, bwe_enab);
  // The start-up can do without these two.
  VoteForAppType(kDefaultClient);
  if (bwe_enab) VoteForVectorUnit(kDefaultClient, true);

  int rc = VoteForStartUpDcvs(dcvs_mode);
  if (rc == KEL_SUCCESS) {
    const std::optional<Attributes> given =
        ReadAttributes(std::span(attributes, std::max(attribLen, 0)));
    if (!given) return TELVO_SVC_ERR_BAD_ATTR;
    rc = VoteForStartUpClocks(*given);
  }
  UTILS_TRACE("Exiting initK7_with_attributes(), retval %d ...\n", rc);
  return rc;
}

telvo_status_t deinitK7(uint32_t bwe_disab) {
  constexpr int kNoClock = 0;
  UTILS_TRACE("Entering deinitK7() bwe_disab %d...\n", bwe_disab);
  UTILS_TRACE(
      "deinitK7 about to call KEL_power_request_abs with DSP clk %d MHz, RIMB %d MHz, and max "
      "latency %d uSec \n",
      kNoClock, kNoClock, KEL_POWER_ANY_LATENCY);
  const int clock_result = KEL_power_request(kNoClock, kNoClock, KEL_POWER_ANY_LATENCY);
  if (clock_result != KEL_SUCCESS)
    UTILS_ERROR("KEL_power_request FAILED, result %d\n", clock_result);

  if (bwe_disab) {
    const int rc = Request(kDefaultClient, {.type = KEL_POWER_BWE, .bwe_power_on = false});
    if (rc != KEL_SUCCESS) UTILS_ERROR("KEL_BWE_power_release FAILED, result %d\n", rc);
  }
  UTILS_TRACE("Exiting deinitK7() with retval %d...\n", clock_result);
  return TELVO_SVC_OK;
}
