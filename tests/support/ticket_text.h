// A stored access ticket for the unit tests.
#ifndef VORN_TESTS_SUPPORT_TICKET_TEXT_H_
#define VORN_TESTS_SUPPORT_TICKET_TEXT_H_

#include <cstddef>
#include <string>

namespace vorn::test {

// A ticket as the un-escaping of WSAA's answer leaves it, padded with blanks after the document
// to 1300 bytes: at least as long as a real one.
inline std::string TicketText(const std::string& token, const std::string& sign, const std::string& expiration) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketResponse version=\"1\">\r\n<header>\r\n"
      "<expirationTime>" +
      expiration +
      "</expirationTime>\r\n</header>\r\n<credentials>\r\n"
      "<token>" +
      token + "</token>\r\n<sign>" + sign +
      "</sign>\r\n"
      "</credentials>\r\n</loginTicketResponse>\r\n";
  return text + std::string(1300 - text.size(), ' ');
}

// A stored ticket with the credentials given as they stand, and an expiration unless it is empty,
// padded with blanks after the document to length bytes when it is shorter.
inline std::string StoredTicket(const std::string& credentials, const std::string& expiration,
                                std::size_t length = 1300) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketResponse version=\"1\">\r\n<header>\r\n" +
      (expiration.empty() ? "" : "<expirationTime>" + expiration + "</expirationTime>\r\n") +
      "</header>\r\n<credentials>\r\n" + credentials + "</credentials>\r\n</loginTicketResponse>\r\n";
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TICKET_TEXT_H_
