#include "auth/ticket_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/settings.h"

namespace vorn {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string TicketFileName(const std::string& out_folder, const std::string& cuit, const std::string& environment,
                           const std::string& service) {
  std::string name = out_folder + "vorna5_" + cuit;
  if (!service.empty() && service != kDefaultService) name += "_" + service;
  return name + (environment == "P" ? "_prod.tkt" : "_test.tkt");
}

bool WriteTicketFile(const std::string& file, std::string_view text) {
  std::string temp = file + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && WriteAll(fd, "\x1A") && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace vorn
