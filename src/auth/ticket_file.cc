#include "auth/ticket_file.h"

#include "common/files.h"
#include "common/settings.h"

namespace vorn {

std::string TicketFileName(const std::string& out_folder, const std::string& cuit, const std::string& environment,
                           const std::string& service) {
  std::string name = out_folder + "vorna5_" + cuit;
  if (!service.empty() && service != kDefaultService) name += "_" + service;
  return name + (environment == "P" ? "_prod.tkt" : "_test.tkt");
}

bool WriteTicketFile(const std::string& file, std::string_view text) { return MemowritAtomic(file, text); }

}  // namespace vorn
