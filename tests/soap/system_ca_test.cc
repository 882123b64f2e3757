// The HTTP client trusts the system store through libcurl's CA directory alone when there is one,
// rather than by loading the whole bundle file: that is only the same trust if the directory
// holds every certificate of the bundle.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace vorn {
namespace {

// Turns a free function into a deleter type without state; whatever the function returns is
// dropped.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
// The lookup below adds a reference to each certificate it returns, so the certificates must be
// released along with the stack.
void FreeCerts(STACK_OF(X509) * certs) { sk_X509_pop_free(certs, X509_free); }

TEST(SystemCaTest, TheDirectoryHoldsEveryCertificateOfTheBundle) {
  std::unique_ptr<CURL, Deleter<curl_easy_cleanup>> curl(curl_easy_init());
  ASSERT_TRUE(curl);
  char* bundle = nullptr;
  char* directory = nullptr;
  // Both strings belong to libcurl and must not be freed.
  curl_easy_getinfo(curl.get(), CURLINFO_CAINFO, &bundle);
  curl_easy_getinfo(curl.get(), CURLINFO_CAPATH, &directory);
  struct stat st {};
  if (!bundle || !directory || ::stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
    GTEST_SKIP() << "libcurl keeps its bundle file here: no CA directory";
  }

  // The directory is the only source given to this store, so whatever is found must come from
  // there.
  std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>> store(X509_STORE_new());
  ASSERT_TRUE(store);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
  ASSERT_TRUE(lookup && X509_LOOKUP_add_dir(lookup, directory, X509_FILETYPE_PEM));
  std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>> ctx(X509_STORE_CTX_new());
  // No certificate is verified; the context serves only for lookups by subject.
  ASSERT_TRUE(ctx && X509_STORE_CTX_init(ctx.get(), store.get(), nullptr, nullptr));

  std::unique_ptr<BIO, Deleter<BIO_free>> in(BIO_new_file(bundle, "r"));
  ASSERT_TRUE(in) << bundle;
  int count = 0;
  while (X509* raw = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
    std::unique_ptr<X509, Deleter<X509_free>> cert(raw);
    ++count;
    // Different certificates can share a subject, so all matches are compared with the whole
    // certificate. A null result counts as not found.
    std::unique_ptr<STACK_OF(X509), Deleter<FreeCerts>> found(
        X509_STORE_CTX_get1_certs(ctx.get(), X509_get_subject_name(cert.get())));
    bool same = false;
    for (int i = 0; found && i < sk_X509_num(found.get()); ++i) {
      same = same || X509_cmp(sk_X509_value(found.get(), i), cert.get()) == 0;
    }
    char name[256];
    X509_NAME_oneline(X509_get_subject_name(cert.get()), name, sizeof name);
    EXPECT_TRUE(same) << name << " of " << bundle << " is not in " << directory;
  }
  // Without this, a bundle from which nothing could be read would pass with no comparison made.
  EXPECT_GT(count, 0) << bundle;
}

}  // namespace
}  // namespace vorn
