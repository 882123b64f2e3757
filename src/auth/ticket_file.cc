/*
 * Builds the name an access ticket is stored under, takes such a name apart again, and writes the
 * file. Both directions use the same prefix and endings, so changing one of them also stops
 * tickets already on disk from being recognized.
 */
#include "auth/ticket_file.h"

#include <string_view>

#include "common/settings.h"
#include "platform/files.h"

namespace vorn {
namespace {

constexpr std::string_view kPrefix = "vorna5_";
constexpr std::string_view kProduction = "_prod.tkt";
constexpr std::string_view kHomologation = "_test.tkt";

}  // namespace

std::string TicketFileName(const std::string& out_folder, const std::string& cuit, Environment environment,
                           const std::string& service) {
  std::string name = out_folder + std::string(kPrefix) + cuit;
  if (!service.empty() && service != kDefaultService) name += "_" + service;
  return name + std::string(environment == Environment::kProduction ? kProduction : kHomologation);
}

// Strips the prefix, then the ending, and splits what is left at its first underscore:
// "vorna5_20_a_b_test.tkt" gives cuit "20" and service "a_b". An early return leaves valid false
// though production may already be set, so valid has to be read first.
TicketFileParts ParseTicketFileName(const std::string& name) {
  TicketFileParts parts;
  const std::string_view text(name);
  if (!text.starts_with(kPrefix)) return parts;
  std::string_view middle = text.substr(kPrefix.size());
  if (middle.ends_with(kProduction)) {
    parts.production = true;
    middle.remove_suffix(kProduction.size());
  } else if (middle.ends_with(kHomologation)) {
    middle.remove_suffix(kHomologation.size());
  } else {
    return parts;
  }
  const std::string_view cuit = middle.substr(0, middle.find('_'));
  if (cuit.empty()) return parts;
  parts.cuit = std::string(cuit);
  parts.service = cuit.size() < middle.size() ? std::string(middle.substr(cuit.size() + 1)) : kDefaultService;
  // A separator with nothing after it, as in "vorna5_20__test.tkt", gives an empty service and
  // makes the name invalid.
  parts.valid = !parts.service.empty();
  return parts;
}

bool WriteTicketFile(const std::string& file, std::string_view text) {
  // Owner-only: the token and sign are a login. The new ticket takes the old one's place whoever
  // holds that open, for it is the one every later run must find.
  std::string bytes(text);
  bytes.push_back('\x1A');
  return ReplaceFile(file, bytes, 0600) == ReplaceResult::kDone;
}

}  // namespace vorn
