// What OpenSSL is told before the program's first call into it.
#ifndef VORN_PLATFORM_OPENSSL_SETUP_H_
#define VORN_PLATFORM_OPENSSL_SETUP_H_

namespace vorn {

// Call first in main. On Windows libcrypto would look for a configuration file in a folder fixed
// when it was built, on whatever drive is current: it loads none. On POSIX the system's
// configuration, which the distribution keeps, is read as usual.
void SetUpOpenSsl();

}  // namespace vorn

#endif  // VORN_PLATFORM_OPENSSL_SETUP_H_
