// The SOAP 1.1 request of the padron operation getPersona.
#ifndef VORN_PADRON_GETPERSONA_ENVELOPE_H_
#define VORN_PADRON_GETPERSONA_ENVELOPE_H_

#include <string>

namespace vorn {

// Thirteen lines, each ended by CR LF. The values are inserted as they stand, without escaping
// (token and sign are base64, the CUITs come from the caller unchanged).
std::string GetPersonaEnvelope(const std::string& token, const std::string& sign, const std::string& represented_cuit,
                               const std::string& cuit);

}  // namespace vorn

#endif  // VORN_PADRON_GETPERSONA_ENVELOPE_H_
