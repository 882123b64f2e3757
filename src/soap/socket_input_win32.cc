#include "soap/socket_input.h"

#include <winsock2.h>

namespace vorn {

bool SocketHasInput(curl_socket_t socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(socket, &failed);
  timeval now{0, 0};
  // A failed select cannot vouch for the connection either. The first argument is ignored here.
  return ::select(0, &readable, nullptr, &failed, &now) != 0;
}

}  // namespace vorn
