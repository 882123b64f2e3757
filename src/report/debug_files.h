// What debug mode (DEBUG=si) leaves in the current folder for a person to read: valores.txt, the
// named nodes of the answer read last, and rawresponse.txt, every padron answer as it came.
#ifndef VORN_REPORT_DEBUG_FILES_H_
#define VORN_REPORT_DEBUG_FILES_H_

#include <string_view>

namespace vorn {

class DebugFiles {
 public:
  explicit DebugFiles(bool debug) : debug_(debug) {}

  // After every reading of an answer, in debug mode or not, valores.txt goes: no older file may
  // pass for this reading's. In debug mode it is then made anew with lines, owner-only (the
  // access ticket's token and sign pass through it).
  void ReplaceNamedNodes(std::string_view lines) const;

  // Debug mode: answer appended to rawresponse.txt, never through a link in its place.
  void AppendRawAnswer(std::string_view answer) const;

  bool on() const { return debug_; }

 private:
  bool debug_;
};

}  // namespace vorn

#endif  // VORN_REPORT_DEBUG_FILES_H_
