// The access-ticket file: its name, and the write that replaces it.
#ifndef VORN_AUTH_TICKET_FILE_H_
#define VORN_AUTH_TICKET_FILE_H_

#include <string>
#include <string_view>

#include "common/run_parameters.h"

namespace vorn {

// out_folder + "vorna5_" + cuit + "_prod.tkt" (production) or "_test.tkt" (homologation). A
// service other than the default one is part of the name ("vorna5_<cuit>_<service>_test.tkt"),
// so a ticket is never offered to a service it was not issued for.
std::string TicketFileName(const std::string& out_folder, const std::string& cuit, Environment environment,
                           const std::string& service);

// What a ticket file's name (without folder) says, read back by the rule above.
struct TicketFileParts {
  bool valid = false;
  std::string cuit;
  std::string service;  // the default service when the name carries none
  bool production = false;
};
TicketFileParts ParseTicketFileName(const std::string& name);

// Replaces file with text + one byte 0x1A, readable by the owner only. The bytes go to a temporary
// file in the same folder that is then renamed over file, so a crash or a full disk leaves either
// the old ticket or the new one, never a cut one. False when anything fails; file is then unchanged.
bool WriteTicketFile(const std::string& file, std::string_view text);

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_FILE_H_
