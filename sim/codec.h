// Base64 as AFIP uses it: standard alphabet with padding, written on one line. The decoder
// is strict (anything but the alphabet, padding and line breaks is an error), which is how
// WSAA tells "cms.bad.base64" from a CMS that does not parse.
#ifndef VORN_SIM_CODEC_H_
#define VORN_SIM_CODEC_H_

#include <optional>
#include <string>
#include <string_view>

namespace vorn::sim {

std::string Base64Encode(std::string_view bytes);

// Blanks, tabs, CR and LF are skipped; any other stray byte or bad padding gives nothing.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace vorn::sim

#endif  // VORN_SIM_CODEC_H_
