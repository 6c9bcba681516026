// A runtime library whose providers the test supplies.
#include "platform/include/kavi.h"

extern "C" {
MORZA_API decltype(&KaviInterface_getProviders) scripted_get_providers = nullptr;
}

kavi_result_t KaviInterface_getProviders(const kavi_provider_t* const** providers,
                                         uint32_t* count) {
  return scripted_get_providers(providers, count);
}
