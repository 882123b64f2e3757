// One HTTP answer of a simulated service, before fault injection has its say.
#ifndef VORN_SIM_ANSWER_H_
#define VORN_SIM_ANSWER_H_

#include <string>

namespace vorn::sim {

struct Answer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Content types as each AFIP stack writes them (Axis for WSAA, CXF for the padron).
inline constexpr const char* kWsaaContentType = "text/xml;charset=utf-8";
inline constexpr const char* kWsaaSoap12ContentType = "application/soap+xml;charset=utf-8";
inline constexpr const char* kPadronContentType = "text/xml;charset=UTF-8";

}  // namespace vorn::sim

#endif  // VORN_SIM_ANSWER_H_
