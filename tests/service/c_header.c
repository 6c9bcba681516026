// A host may be written in C.
#include "morza/service/telvo_svc_morza.h"

uint32_t CountTunablesFromC(void) {
  uint32_t count = 0;
  telvo_svc_get_num_tuning_params_morza(&count);
  return count;
}
