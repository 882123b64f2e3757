#include "platform/openssl_setup.h"

namespace vorn {

void SetUpOpenSsl() {}

}  // namespace vorn
