/*
 * Builds the missing-file text, adding the full path only where it tells more than the name.
 */
#include "report/missing_file.h"

#include "platform/paths.h"

namespace vorn {

std::string PathLookedFor(const std::string& name) {
  std::string full = FullPath(name);
  // Compared byte for byte: another spelling of the same path counts as different.
  return full == name ? std::string() : full;
}

std::string MissingFileText(std::string_view heading, const std::string& name) {
  std::string text = std::string(heading) + "\r\n" + name;
  const std::string full = PathLookedFor(name);
  if (!full.empty()) text += "\r\nRUTA BUSCADA: " + full;
  return text;
}

}  // namespace vorn
