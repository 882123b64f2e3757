// The byte forms in which a certificate password may have gone into a PKCS#12 file's keys.
// OpenSSL 3 derives the keys of the files it makes (AES, PBKDF2) from the password's bytes as it
// got them, which on every current system are UTF-8; the older PKCS#12 algorithms (RC2, 3DES)
// and the file's integrity code read those bytes as UTF-8 when they are, else as Latin-1. The
// parameter line, though, arrives in the system's code page (the ANSI one on Windows), and files
// made by tools that passed such bytes on unchanged were derived from them as they are.
#ifndef VORN_PLATFORM_PASSWORD_FORMS_H_
#define VORN_PLATFORM_PASSWORD_FORMS_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The forms to try, in this order: the password written as UTF-8, then its bytes as given; one
// form when the two are the same.
std::vector<std::string> PasswordForms(std::string_view given);

}  // namespace vorn

#endif  // VORN_PLATFORM_PASSWORD_FORMS_H_
