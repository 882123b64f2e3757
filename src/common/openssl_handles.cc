#include "common/openssl_handles.h"

#include <openssl/provider.h>

namespace vorn {

void LoadLegacyProviders() {
  // The handles are kept so that the providers stay owned.
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* const fallback = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)fallback;
}

}  // namespace vorn
