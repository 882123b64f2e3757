// Whether a connected socket has something to read, asked without waiting.
#ifndef VORN_SOAP_SOCKET_INPUT_H_
#define VORN_SOAP_SOCKET_INPUT_H_

#include <curl/curl.h>

namespace vorn {

// True when bytes, the peer's end of the connection or an error wait on socket: anything but a
// quiet connection.
bool SocketHasInput(curl_socket_t socket);

}  // namespace vorn

#endif  // VORN_SOAP_SOCKET_INPUT_H_
