// The access ticket a run holds: the service it was issued for, its token and its sign.
#ifndef VORN_AUTH_ACCESS_TICKET_H_
#define VORN_AUTH_ACCESS_TICKET_H_

#include <string>

namespace vorn {

struct AccessTicket {
  std::string service;
  std::string token;
  std::string sign;
};

}  // namespace vorn

#endif  // VORN_AUTH_ACCESS_TICKET_H_
