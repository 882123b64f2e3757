/*
 * Initialises libcrypto explicitly, so its later implicit initialisation loads no configuration.
 */
#include "platform/openssl_setup.h"

#include <openssl/crypto.h>

namespace vorn {

void SetUpOpenSsl() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

}  // namespace vorn
