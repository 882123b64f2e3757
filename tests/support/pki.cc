#include "support/pki.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace vorn::testing {
namespace {

// Kept free of the program's own process runner, so that the helpers work in any partial build.
int Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MustRun(const std::vector<std::string>& argv) {
  if (Spawn(argv) != 0) {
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
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-certfile", p.ca_cert,
           "-out", p.pfx_with_password, "-passout", pass});
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-out",
           p.pfx_without_password, "-passout", "pass:"});
  MustRun({"openssl", "pkcs12", "-export", "-in", p.user_cert, "-inkey", p.user_key, "-out", p.pfx_legacy,
           "-certpbe", "PBE-SHA1-RC2-40", "-keypbe", "PBE-SHA1-3DES", "-legacy", "-passout", pass});
}

// ctest runs every test in a process of its own, so the set is kept in the build folder and made
// only when missing. It is made aside and renamed into place: a half-made set is never seen.
Pki MakeOrReuse() {
  const std::filesystem::path final_dir = std::filesystem::path(VORN_BINARY_DIR) / "test-pki";
  const std::filesystem::path complete = final_dir / "complete";
  if (std::filesystem::exists(complete)) return Layout(final_dir.string());
  std::string pattern = (std::filesystem::path(VORN_BINARY_DIR) / "test-pki.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("test PKI: mkdtemp failed");
  Make(Layout(pattern));
  std::ofstream(std::filesystem::path(pattern) / "complete") << "ok\n";
  std::error_code ec;
  if (!std::filesystem::exists(complete)) std::filesystem::remove_all(final_dir, ec);  // an incomplete leftover
  std::filesystem::rename(pattern, final_dir, ec);
  if (ec) std::filesystem::remove_all(pattern, ec);  // another run got there first
  if (!std::filesystem::exists(complete)) throw std::runtime_error("test PKI: could not store " + final_dir.string());
  return Layout(final_dir.string());
}

}  // namespace

const Pki& TestPki() {
  static const Pki pki = MakeOrReuse();
  return pki;
}

int RunTool(const std::vector<std::string>& argv) { return Spawn(argv); }

int VerifyCms(const std::string& signed_file, const std::string& ca_cert, const std::string& content_out) {
  return Spawn({"openssl", "cms", "-verify", "-inform", "DER", "-in", signed_file, "-CAfile", ca_cert, "-out",
                content_out});
}

}  // namespace vorn::testing
