// Keeps the HTTP client's connection open for the exchanges made while it lives, so that
// requests one after the other reuse the connection of the one before.
#ifndef VORN_SOAP_KEPT_CONNECTION_H_
#define VORN_SOAP_KEPT_CONNECTION_H_

#include "platform/http_client.h"

namespace vorn {

class KeptConnection {
 public:
  explicit KeptConnection(HttpClient& http) : http_(http) { http_.KeepConnection(true); }
  ~KeptConnection() { http_.KeepConnection(false); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

 private:
  HttpClient& http_;
};

}  // namespace vorn

#endif  // VORN_SOAP_KEPT_CONNECTION_H_
