// Owning handles for the objects of C libraries (OpenSSL, libcurl, the system's): a unique_ptr
// that frees with the library's own function.
#ifndef VORN_COMMON_HANDLE_H_
#define VORN_COMMON_HANDLE_H_

#include <memory>

namespace vorn {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

// Handle<X509, X509_free>: an X509 that X509_free frees.
template <typename T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace vorn

#endif  // VORN_COMMON_HANDLE_H_
