#include "soap/socket_input.h"

#include <poll.h>

namespace vorn {

bool SocketHasInput(curl_socket_t socket) {
  pollfd watched{socket, POLLIN, 0};
  // A failed poll cannot vouch for the connection either.
  return ::poll(&watched, 1, 0) != 0;
}

}  // namespace vorn
