// Handing a saved file to the desktop's "open" action for its type (the certificate PDF).
#ifndef VORN_PLATFORM_DOCUMENT_OPENER_H_
#define VORN_PLATFORM_DOCUMENT_OPENER_H_

#include <string>

namespace vorn {

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // Starts the opener and returns at once; whether it worked is not reported.
  virtual void Open(const std::string& path) = 0;
};

// The desktop's opener (xdg-open on POSIX).
DocumentOpener& SystemDocumentOpener();

}  // namespace vorn

#endif  // VORN_PLATFORM_DOCUMENT_OPENER_H_
