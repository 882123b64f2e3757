/*
 * Issues and verifies tickets without keeping a record of them: the token carries its own data,
 * and the sign shows that it was made with the secret. Issue writes the XML, encodes it and signs
 * the encoded text; Check decodes and parses a token, recomputes the sign through SignOf and looks
 * at the expiry last. The only state both share is the secret, which SecretFromKeyFile can supply.
 */
#include "sim/tickets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "sim/codec.h"
#include "sim/xml_doc.h"

namespace vorn::sim {

namespace {

// Written into each token as the login entity; Check does not read it back.
constexpr const char* kAfipCuit = "33693450239";

// Returns the 64 raw bytes of an HMAC-SHA512 over label followed by data. Different labels of
// equal length give unrelated results under one key.
std::string Hmac(std::string_view key, std::string_view label, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::string input(label);
  input += data;
  HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(input.data()),
       input.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// The whole text must be one number: empty text, trailing characters as in "12x" and values out of
// range are refused.
bool ParseSeconds(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

// The MAC covers the base64 text, not the XML inside it, so the same XML encoded differently would
// not match.
std::string TicketAuthority::SignOf(std::string_view token) const {
  // 128 bytes, like the RSA-1024 signature AFIP sends: 172 characters of base64.
  return Base64Encode(Hmac(secret_, "sign-1:", token) + Hmac(secret_, "sign-2:", token));
}

TicketGrant TicketAuthority::Issue(std::string_view source, std::string_view subject, std::string_view cuit,
                                   std::string_view service, std::int64_t generation_ms, std::int64_t expiration_ms,
                                   std::uint32_t unique_id) const {
  const std::string svc = XmlEscape(service);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sso version=\"2.0\">\n";
  // Times go from milliseconds to whole seconds, rounded down: an expiration_ms of 5999 is written
  // as 5, and Check reads it back as 5000. gen_time is set 60 seconds before the generation time.
  xml += "    <id src=\"" + XmlEscape(source) + "\" dst=\"CN=" + svc + ", O=AFIP, C=AR\" unique_id=\"" +
         std::to_string(unique_id) + "\" gen_time=\"" + std::to_string(generation_ms / 1000 - 60) + "\" exp_time=\"" +
         std::to_string(expiration_ms / 1000) + "\"/>\n";
  xml += "    <operation type=\"login\" value=\"granted\">\n";
  xml += "        <login entity=\"" + std::string(kAfipCuit) + "\" service=\"" + svc + "\" uid=\"" +
         XmlEscape(subject) + "\" authmethod=\"cms\" regmethod=\"22\">\n";
  xml += "            <relations>\n";
  xml += "                <relation key=\"" + XmlEscape(cuit) + "\" reltype=\"4\"/>\n";
  xml += "            </relations>\n        </login>\n    </operation>\n</sso>\n";
  TicketGrant grant;
  grant.token = Base64Encode(xml);
  grant.sign = SignOf(grant.token);
  return grant;
}

// The first failed test decides the result: missing, malformed, bad sign, expired. info may be
// null; it is filled for kOk and kExpired and left untouched otherwise.
TokenCheck TicketAuthority::Check(std::string_view token, std::string_view sign, std::int64_t now_ms,
                                  TokenInfo* info) const {
  if (token.empty() || sign.empty()) return TokenCheck::kMissing;
  const auto xml = Base64Decode(token);
  if (!xml) return TokenCheck::kMalformed;
  const XmlParseResult doc = ParseXml(*xml);
  if (!doc.root || doc.root->local != "sso") return TokenCheck::kMalformed;
  const XmlElement* id = doc.root->Child("id");
  const XmlElement* operation = doc.root->Child("operation");
  const XmlElement* login = operation ? operation->Child("login") : nullptr;
  const XmlElement* relations = login ? login->Child("relations") : nullptr;
  const XmlElement* relation = relations ? relations->Child("relation") : nullptr;
  TokenInfo parsed;
  std::int64_t exp_s = 0;
  // A relation implies that operation, login and relations were found too, which is why login is
  // dereferenced below without a test of its own.
  if (!id || !relation || !ParseSeconds(id->Attribute("exp_time"), exp_s)) return TokenCheck::kMalformed;
  parsed.source = id->Attribute("src");
  parsed.service = login->Attribute("service");
  parsed.subject = login->Attribute("uid");
  parsed.cuit = relation->Attribute("key");
  parsed.expiration_ms = exp_s * 1000;

  const std::string expected = SignOf(token);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, but it needs equal lengths, so
  // the sizes are compared first.
  if (sign.size() != expected.size() || CRYPTO_memcmp(sign.data(), expected.data(), expected.size()) != 0) {
    return TokenCheck::kBadSign;
  }
  if (info) *info = parsed;
  // The ticket is already expired at the exact millisecond of its expiry.
  if (now_ms >= parsed.expiration_ms) return TokenCheck::kExpired;
  return TokenCheck::kOk;
}

std::string SecretFromKeyFile(const std::string& key_file) {
  std::ifstream in(key_file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The fixed prefix sets the secret apart from a plain SHA-256 of the file. Changing the prefix
  // or the key file makes the signs of earlier tickets fail.
  const std::string material = "vornpadron-sim ticket secret\n" + bytes.str();
  EVP_Digest(material.data(), material.size(), digest, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), len);
}

}  // namespace vorn::sim
