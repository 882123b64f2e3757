// SignFileCms on a login-ticket-sized request: once with a plain key, once with a key
// encrypted under a password (the pass phrase derivation is part of every real signing).
// The certificate and keys are made in-process at start, in a scratch folder of their own.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "signer/cms_signer.h"

namespace {

// Times SignFileCms through Sign, which both benchmarks call with a flag that picks the key file.
// MakeFiles builds the request, a self-signed certificate and the key in two forms; BenchFiles
// calls it on first use and keeps the paths in Storage. Cleanup, a local of main, reads the same
// Storage to delete the folder, so a run that selects no benchmark makes no key and removes
// nothing.
constexpr char kPassword[] = "clave de prueba";

struct Files {
  std::string dir, tra, cert, key, key_encrypted, out;
};

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Runs one OpenSSL writer, which reports success as 1, and throws otherwise. The BIO is freed on
// return, which closes the file, so it can be read by name afterwards.
void WritePem(const std::string& file, const std::function<int(BIO*)>& write) {
  BioPtr bio(BIO_new_file(file.c_str(), "w"));
  if (!bio || write(bio.get()) != 1) throw std::runtime_error("cannot write " + file);
}

Files MakeFiles() {
  Files f;
  std::string pattern = (std::filesystem::temp_directory_path() / "vornbench.XXXXXX").string();
  // mkdtemp replaces the six X characters inside pattern itself, so the real folder name is known
  // only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  f.dir = pattern;
  f.tra = f.dir + "/pedido_ticket.xml";
  f.cert = f.dir + "/user.crt";
  f.key = f.dir + "/user.key";
  f.key_encrypted = f.dir + "/user_enc.key";
  f.out = f.dir + "/firmado.tmp";

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("key or certificate not made");
  // The version field counts from zero: 2 means X.509 v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
  X509_NAME* name = X509_get_subject_name(cert.get());
  auto add = [name](const char* field, const char* value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  };
  add("C", "AR");
  add("O", "Empresa SA");
  add("CN", "facturador");
  add("serialNumber", "CUIT 20123456786");
  // Issuer equals subject, so the certificate is self-signed. The signature below covers these
  // fields, so they must be set before it.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("certificate not signed");

  WritePem(f.cert, [&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
  WritePem(f.key,
           [&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  WritePem(f.key_encrypted, [&](BIO* b) {
    // sizeof counts the final NUL, so 16 - 1 passes the 15 characters of the pass phrase, the same
    // text Sign hands over as a string.
    return PEM_write_bio_PKCS8PrivateKey(b, key.get(), EVP_aes_256_cbc(), kPassword, sizeof kPassword - 1, nullptr,
                                         nullptr);
  });
  // The temporary stream is closed at the end of this statement, so the request is written out
  // before the paths are returned.
  std::ofstream(f.tra, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n  <header>\r\n"
         "    <destination>cn=wsaahomo,o=afip,c=ar,serialNumber=CUIT 33693450239</destination>\r\n"
         "    <uniqueId>1600000000</uniqueId>\r\n    <generationTime>2020-09-22T10:00:00</generationTime>\r\n"
         "    <expirationTime>2020-09-22T12:00:00</expirationTime>\r\n  </header>\r\n"
         "  <service>ws_sr_padron_a5</service>\r\n</loginTicketRequest>\r\n";
  return f;
}

std::optional<Files>& Storage() {
  static std::optional<Files> files;
  return files;
}

const Files& BenchFiles() {
  if (!Storage()) Storage() = MakeFiles();
  return *Storage();
}

void Sign(benchmark::State& state, bool encrypted) {
  // Fetched before the loop, so that making the RSA key on first use is not timed.
  const Files& f = BenchFiles();
  const std::string& key = encrypted ? f.key_encrypted : f.key;
  const std::string password = encrypted ? kPassword : "";
  for (auto _ : state) {
    int code = vorn::SignFileCms(f.tra, f.cert, key, f.out, password);
    if (code != 1) {
      state.SkipWithError("signing failed");
      break;
    }
    benchmark::DoNotOptimize(code);
  }
}

void BM_SignPlainKey(benchmark::State& state) { Sign(state, false); }
void BM_SignEncryptedKey(benchmark::State& state) { Sign(state, true); }

BENCHMARK(BM_SignPlainKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignEncryptedKey)->Unit(benchmark::kMicrosecond);

// Removes the scratch folder when the run ends.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    if (Storage()) std::filesystem::remove_all(Storage()->dir, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Declared before the run so that its destructor acts on the return from main, while the static
  // in Storage still exists.
  Cleanup cleanup;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
