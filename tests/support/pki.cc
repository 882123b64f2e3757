/*
 * Builds the test certificates by running the openssl tool, and shares one finished set among test
 * processes through the build folder. Layout only names the files, so the same function serves the
 * temporary folder that Make fills and the final one that callers see. MakeOrReuse ties them
 * together, with a marker file called "complete" telling a finished set from a leftover. A command
 * that fails throws, which stops a partial set from being published.
 */
#include "support/pki.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

namespace vorn::test {
namespace {

void MustRun(const std::vector<std::string>& argv) {
  if (RunTool(argv) != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error("test PKI: command failed: " + line);
  }
}

void MakeKey(const std::string& key) {
  MustRun({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key});
}

void IssueCert(const Pki& p, const std::string& key, const std::string& subject, const std::string& cert) {
  std::string csr = cert + ".csr";
  MustRun({"openssl", "req", "-new", "-key", key, "-subj", subject, "-out", csr});
  // The serial is derived from the subject, from 2 to 100001, so no serial file has to be kept
  // beside the CA.
  MustRun({"openssl", "x509", "-req", "-in", csr, "-CA", p.ca_cert, "-CAkey", p.dir + "/ca.key", "-set_serial",
           std::to_string(std::hash<std::string>{}(subject) % 100000 + 2), "-days", "3650", "-out", cert});
}

Pki Layout(const std::string& dir) {
  Pki p;
  p.dir = dir;
  auto in = [&](const char* name) { return p.dir + "/" + name; };
  p.ca_cert = in("ca.pem");
  p.user_cert = in("user.pem");
  p.user_key = in("user.key");
  p.user_key_encrypted = in("user_enc.key");
  p.other_cert = in("other.pem");
  p.other_key = in("other.key");
  p.pfx_with_password = in("user.pfx");
  p.pfx_without_password = in("user_nopass.pfx");
  p.pfx_legacy = in("user_legacy.pfx");
  return p;
}

// The order matters: the CA key and certificate must exist before IssueCert signs with them, and
// the encrypted key and PKCS#12 files are made from the finished user pair.
void Make(const Pki& p) {
  auto in = [&](const char* name) { return p.dir + "/" + name; };
  MakeKey(in("ca.key"));
  MustRun({"openssl", "req", "-x509", "-new", "-key", in("ca.key"), "-subj", "/C=AR/O=Autoridad de Prueba/CN=Test CA",
           "-days", "3650", "-out", p.ca_cert});
  MakeKey(p.user_key);
  IssueCert(p, p.user_key, kUserSubject, p.user_cert);
  MakeKey(p.other_key);
  IssueCert(p, p.other_key, "/C=AR/O=Otra SA/CN=otro/serialNumber=CUIT 20987654321", p.other_cert);

  std::string pass = std::string("pass:") + kPkiPassword;
  MustRun({"openssl", "pkcs8", "-topk8", "-in", p.user_key, "-out", p.user_key_encrypted, "-passout", pass});
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-certfile", p.ca_cert, "-out",
           p.pfx_with_password, "-passout", pass});
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-out", p.pfx_without_password,
           "-passout", "pass:"});
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-out", p.pfx_legacy, "-certpbe",
           "PBE-SHA1-RC2-40", "-keypbe", "PBE-SHA1-3DES", "-legacy", "-passout", pass});
}

// ctest runs every test in a process of its own, so the set is kept in the build folder and made
// only when missing. It is made aside and renamed into place: a half-made set is never seen.
Pki MakeOrReuse() {
  const std::filesystem::path final_dir = std::filesystem::path(VORN_BINARY_DIR) / "test-pki";
  const std::filesystem::path complete = final_dir / "complete";
  if (std::filesystem::exists(complete)) return Layout(final_dir.string());
  std::string pattern;
  std::random_device random;
  for (int attempt = 0; attempt < 100 && pattern.empty(); ++attempt) {
    const auto candidate = std::filesystem::path(VORN_BINARY_DIR) / ("test-pki." + std::to_string(random()));
    std::error_code ec;
    // create_directory gives false when the name is already taken, so a folder belonging to
    // another process is never adopted; the loop tries another number.
    if (std::filesystem::create_directory(candidate, ec)) pattern = candidate.string();
  }
  if (pattern.empty()) throw std::runtime_error("test PKI: no folder could be made");
  Make(Layout(pattern));
  // Written last, and before the rename, so the marker appears in the final folder together with
  // the whole set.
  std::ofstream(std::filesystem::path(pattern) / "complete") << "ok\n";
  std::error_code ec;
  if (!std::filesystem::exists(complete)) std::filesystem::remove_all(final_dir, ec);  // an incomplete leftover
  // A rename cannot replace a folder that has files in it. If another process published its set
  // first, this fails, the copy made here is deleted, and the check below accepts the other set by
  // its marker.
  std::filesystem::rename(pattern, final_dir, ec);
  if (ec) std::filesystem::remove_all(pattern, ec);  // another run got there first
  if (!std::filesystem::exists(complete)) throw std::runtime_error("test PKI: could not store " + final_dir.string());
  return Layout(final_dir.string());
}

}  // namespace

const Pki& TestPki() {
  // Runs once per process; if it throws, the static stays unset and the next call tries again.
  static const Pki pki = MakeOrReuse();
  return pki;
}

int VerifyCms(const std::string& signed_file, const std::string& ca_cert, const std::string& content_out) {
  return RunTool(
      {"openssl", "cms", "-verify", "-inform", "DER", "-in", signed_file, "-CAfile", ca_cert, "-out", content_out});
}

}  // namespace vorn::test
