// The login ticket request that a loginCms request carries, for fakes of WSAA that need to know
// what was asked (the TRA's own file is the request's private business and gone with it).
#ifndef VORN_TESTS_SUPPORT_SIGNED_TRA_H_
#define VORN_TESTS_SUPPORT_SIGNED_TRA_H_

#include <cstring>
#include <string>

namespace vorn::test {

// The decoded <in0> of a loginCms request body: the CMS signature, which holds the TRA whole
// (its content is attached), so that the TRA's elements can be found in it. Empty without <in0>.
inline std::string SignedTraOf(const std::string& body) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t begin = body.find("<in0>");
  const size_t end = body.find("</in0>");
  std::string bytes;
  if (begin == std::string::npos || end == std::string::npos || end < begin) return bytes;
  unsigned bits = 0;
  int pending = 0;
  for (size_t i = begin + 5; i < end; ++i) {
    const char* at = body[i] == '\0' ? nullptr : std::strchr(kAlphabet, body[i]);
    if (at == nullptr) break;
    bits = (bits << 6 | static_cast<unsigned>(at - kAlphabet)) & 0xFFFFFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return bytes;
}

// The text between <service> and </service> in text; empty when absent.
inline std::string ServiceIn(const std::string& text) {
  const size_t begin = text.find("<service>");
  const size_t end = text.find("</service>");
  return begin == std::string::npos || end == std::string::npos || end < begin
             ? std::string()
             : text.substr(begin + 9, end - begin - 9);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_SIGNED_TRA_H_
