#include "sim/sim_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sim/codec.h"
#include "sim/sim_time.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {

namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Looks for close only after open, so an earlier closing mark is ignored. Gives an empty string
// when either mark is absent, which callers cannot tell from empty content.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t a = text.find(open);
  if (a == std::string::npos) return {};
  const size_t b = text.find(close, a + open.size());
  return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

}  // namespace

// Searches for the name with a line break before it and a colon after it, so that it matches a
// whole header name at the start of a line, in any letter case. The status line has no break
// before it and cannot match.
std::string HttpsReply::Header(const std::string& name) const {
  const std::string wanted = "\r\n" + Lower(name) + ":";
  const std::string lower = Lower(head);
  const size_t at = lower.find(wanted);
  if (at == std::string::npos) return {};
  // Lowering keeps every byte in its place, so a position found in the lowered copy is valid in
  // head, from which the value is taken with its own letter case.
  size_t v = at + wanted.size();
  while (v < head.size() && head[v] == ' ') ++v;
  const size_t end = head.find("\r\n", v);
  return head.substr(v, end == std::string::npos ? std::string::npos : end - v);
}

// Failures are told by the reply rather than by exceptions: connected stays false up to the end of
// the handshake, and status stays 0 when no HTTP/1.x head arrives.
HttpsReply HttpsExchange(int port, const std::string& ca_file, const std::string& request, int timeout_seconds) {
  HttpsReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  // Locals are destroyed in reverse order, so the socket is closed first, then ssl is freed, then
  // ctx. SSL_set_fd does not hand over the descriptor, so closing it remains the task of closer.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The limit applies to each blocking send or receive, not to the exchange as a whole, so a
  // server that keeps trickling bytes can take longer.
  timeval tv{timeout_seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return reply;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(ctx.get(), ca_file.c_str(), nullptr) != 1) return reply;
  ssl.reset(SSL_new(ctx.get()));
  SSL_set_fd(ssl.get(), fd);
  // Trusting the CA is not enough: the certificate must also name this IP address, otherwise the
  // handshake fails.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1");
  if (SSL_connect(ssl.get()) != 1) {
    // OpenSSL's error queue belongs to the thread and outlives this connection, so entries left in
    // it could confuse a later SSL call.
    ERR_clear_error();
    return reply;
  }
  reply.connected = true;
  // A failed write does not end the exchange, because the server may have answered before it
  // stopped reading. An empty request skips the write, since SSL_write of zero bytes has no
  // defined result.
  if (!request.empty() && SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) <= 0) {
    ERR_clear_error();
  }
  // Reads until the server closes, or until the body that Content-Length announced is in (a
  // kept-alive connection is not closed).
  std::string raw;
  char buf[65536];
  // As the largest size_t, npos keeps the loop reading until the server closes, fails or times
  // out; a Content-Length replaces it with the real total.
  size_t wanted = std::string::npos;
  while (raw.size() < wanted) {
    const int n = SSL_read(ssl.get(), buf, sizeof buf);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
    const size_t head_end = raw.find("\r\n\r\n");
    // The total counts the head, the four bytes of the blank line and the body: with head_end at
    // 100 and a length of 20, reading stops once 124 bytes are in.
    if (wanted == std::string::npos && head_end != std::string::npos) {
      HttpsReply probe;
      // The two extra bytes keep the line break that ends the last header.
      probe.head = raw.substr(0, head_end + 2);
      const std::string length = probe.Header("Content-Length");
      if (!length.empty()) wanted = head_end + 4 + std::strtoull(length.c_str(), nullptr, 10);
    }
  }
  ERR_clear_error();
  const size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
  reply.head = raw.substr(0, end + 2);
  reply.body = raw.substr(end + 4);
  // The status code follows "HTTP/1.1 ", which is nine characters long.
  reply.status = std::atoi(raw.c_str() + 9);
  const std::string length = reply.Header("Content-Length");
  // An answer without Content-Length is never complete, and neither is one with more bytes than
  // announced.
  reply.complete = !length.empty() && std::strtoull(length.c_str(), nullptr, 10) == reply.body.size();
  return reply;
}

// The caller's headers come before Content-Length, and their Connection header is recognised only
// in this exact spelling. The length counts bytes of body, without the blank line before it.
HttpsReply HttpsPost(int port, const std::string& ca_file, const std::string& path, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bool connection = false;
  for (const auto& header : headers) connection = connection || header.first == "Connection";
  if (!connection) request += "Connection: close\r\n";
  request += "\r\n" + body;
  return HttpsExchange(port, ca_file, request);
}

HttpsReply PostLoginCms(int port, const std::string& ca_file, const std::string& cms_base64) {
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
      "<soap:Body>\r\n"
      "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n"
      "    <in0>" +
      cms_base64 +
      "</in0>\r\n"
      "    </loginCms>\r\n"
      "</soap:Body>\r\n"
      "</soap:Envelope>\r\n";
  return HttpsPost(port, ca_file, "/ws/services/LoginCms", envelope,
                   {{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}});
}

HttpsReply PostGetPersona(int port, const std::string& ca_file, const std::string& token, const std::string& sign,
                          const std::string& cuit_representada, const std::string& id_persona,
                          const std::string& operation) {
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
      "<soapenv:Header/>\r\n"
      "<soapenv:Body>\r\n"
      "   <a5:" +
      operation +
      ">\r\n"
      "       <token>" +
      token +
      "</token>\r\n"
      "       <sign>" +
      sign +
      "</sign>\r\n"
      "       <cuitRepresentada>" +
      cuit_representada +
      "</cuitRepresentada>\r\n"
      "       <idPersona>" +
      id_persona +
      "</idPersona>\r\n"
      "   </a5:" +
      operation +
      ">\r\n"
      "</soapenv:Body>\r\n"
      "</soapenv:Envelope>\r\n";
  return HttpsPost(port, ca_file, "/sr-padron/webservices/personaServiceA5", envelope,
                   {{"SOAPAction", "NONE"}, {"Content-Type", "text/xml;charset=UTF-8"}, {"Connection", "Keep-Alive"}});
}

// Keeps the first 19 characters, from the year to the seconds, and drops what follows. A negative
// offset gives a past time: -3600 is one hour ago.
std::string ArgentinaTime(std::int64_t offset_seconds) {
  return sim::FormatArgentina(sim::SystemNowMs() + offset_seconds * 1000).substr(0, 19);
}

std::string MakeTra(const std::string& destination, const std::string& generation, const std::string& expiration,
                    const std::string& service) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<loginTicketRequest version=\"1.0\">\r\n"
         "  <header>\r\n"
         "    <destination>" +
         destination +
         "</destination>\r\n"
         "    <uniqueId>1416875199</uniqueId>\r\n"
         "    <generationTime>" +
         generation +
         "</generationTime>\r\n"
         "    <expirationTime>" +
         expiration +
         "</expirationTime>\r\n"
         "  </header>\r\n"
         "  <service>" +
         service +
         "</service>\r\n"
         "</loginTicketRequest>\r\n";
}

std::string SignWithOpenssl(const std::string& content, const std::string& cert, const std::string& key) {
  TempDir dir(false);
  Spit(dir.file("tra.xml"), content);
  std::string output;
  const int rc =
      RunCommand({"/usr/bin/openssl", "cms", "-sign", "-nodetach", "-outform", "DER", "-md", "sha1", "-binary", "-in",
                  dir.file("tra.xml"), "-signer", cert, "-inkey", key, "-out", dir.file("tra.der")},
                 dir.path(), &output);
  EXPECT_EQ(rc, 0) << output;
  return rc == 0 ? sim::Base64Encode(Slurp(dir.file("tra.der"))) : std::string();
}

std::string Unescape(std::string text) {
  // The ampersand comes last so that text is unescaped once only: "&amp;lt;" becomes "&lt;",
  // whereas with &amp; first it would end as "<".
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : kEntities) {
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + std::strlen(from)) {
      out.append(text, pos, at - pos);
      out += to;
    }
    out.append(text, pos);
    text = std::move(out);
  }
  return text;
}

// The character after the name must be '>' or a blank, so a search for "sign" passes over
// "<signature>". A self-closing element is skipped too. The text runs to the first closing tag, so
// an element nested in another of the same name cuts it short.
std::string ElementText(const std::string& xml, const std::string& name) {
  for (size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
    const char next = at + name.size() + 1 < xml.size() ? xml[at + name.size() + 1] : '\0';
    if (next != '>' && next != ' ') continue;
    const size_t start = xml.find('>', at);
    const size_t end = xml.find("</" + name + ">", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return xml.substr(start + 1, end - start - 1);
  }
  return {};
}

// Blanks are dropped only when nothing else stands between the tags: "<a>\r\n  <b>" becomes
// "<a><b>", but "<a> x</a>" keeps its blank.
std::string CollapseBetweenTags(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); ++i) {
    out += xml[i];
    if (xml[i] != '>') continue;
    size_t j = i + 1;
    while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j]))) ++j;
    // One step back, because the loop's own increment then lands on the '<'.
    if (j < xml.size() && xml[j] == '<') i = j - 1;
  }
  return out;
}

IssuedTicket RequestDemoTicket(int port, const std::string& ca_file) {
  const DemoCerts& certs = GetDemoCerts();
  // The validity window runs from an hour ago to an hour ahead, so it contains the present moment
  // with room on both sides.
  const std::string cms = SignWithOpenssl(MakeTra(kHomoDestination, ArgentinaTime(-3600), ArgentinaTime(3600)),
                                          certs.user_cert, certs.user_key);
  const HttpsReply reply = PostLoginCms(port, ca_file, cms);
  EXPECT_EQ(reply.status, 200) << reply.body;
  IssuedTicket ticket;
  ticket.answer = reply.body;
  // The ticket travels as escaped text inside the SOAP answer, so its tags can be found only after
  // unescaping. If they are missing, token and sign stay empty.
  const std::string plain = Unescape(reply.body);
  ticket.token = Between(plain, "<token>", "</token>");
  ticket.sign = Between(plain, "<sign>", "</sign>");
  return ticket;
}

}  // namespace vorn::test
