/*
 * Looks up the library's entry points by name as a Plugin is constructed, so a Plugin that exists
 * has a non-null pointer for each of them.
 */
#pragma once

#include <vector>

#include "morza/service/telvo_svc_morza.h"

namespace host {

// The entry points that this host uses. The library is loaded for the life of the process.
class Plugin {
  // The first call loads the library into a function-local static, and later calls only look up
  // the name; a missing one ends in Fail.
  static void* Find(const char* name);

 public:
  // Asks for the count first, then passes the array's size in bytes, not in elements.
  std::vector<telvo_tuning_param_desc_t> Tunables() const;

// decltype only takes the type from the header's declaration, so the host need not link to the
// library.
#define ENTRY(member, name) \
  decltype(&(name)) const member = reinterpret_cast<decltype(&(name))>(Find(#name))
  ENTRY(set_logflag, telvo_svc_set_logflag_morza);
  ENTRY(get_num_tuning_params, telvo_svc_get_num_tuning_params_morza);
  ENTRY(get_tuning_params, telvo_svc_get_tuning_params_morza);
  ENTRY(get_buffer_attributes, telvo_get_buffer_attributes);
  ENTRY(init, telvo_svc_init_morza);
  ENTRY(apply_tuning_params, telvo_svc_apply_tuning_params_frombuff_morza);
  ENTRY(get_scratch_bufs_req, telvo_svc_get_scratch_bufs_req_morza);
  ENTRY(get_scratch_bufs_len, telvo_svc_get_scratch_bufs_len_morza);
  ENTRY(set_scratch_bufs, telvo_svc_set_scratch_bufs_morza);
  ENTRY(open, telvo_svc_open_morza);
  ENTRY(process, telvo_svc_process_morza);
  ENTRY(close, telvo_svc_close_morza);
  ENTRY(unset_scratch_bufs, telvo_svc_unset_scratch_bufs_morza);
  ENTRY(deinit, telvo_svc_deinit_morza);
#undef ENTRY
};

}  // namespace host
