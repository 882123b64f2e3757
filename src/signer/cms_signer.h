// CMS SignedData signer over OpenSSL: SHA-1, content attached in text form, signer certificate
// included, DER output.
#ifndef VORN_SIGNER_CMS_SIGNER_H_
#define VORN_SIGNER_CMS_SIGNER_H_

#include <string>

namespace vorn {

// 1 on success; 2..11 name the step that failed (see cms_signer.cc). Shows nothing.
int SignFileCms(const std::string& file_to_sign, const std::string& cert_file, const std::string& key_file,
                const std::string& out_file, const std::string& password);

}  // namespace vorn

#endif  // VORN_SIGNER_CMS_SIGNER_H_
