/*
 * Keeps two debug files, one replaced on each call and one appended to, both written only while
 * debug_ is set.
 */
#include "report/debug_files.h"

#include <string>

#include "platform/files.h"

namespace vorn {
namespace {

constexpr char kNamedNodesFile[] = "valores.txt";
constexpr char kRawAnswersFile[] = "rawresponse.txt";

}  // namespace

void DebugFiles::ReplaceNamedNodes(std::string_view lines) const {
  // Runs even with debug_ off or lines empty, so an earlier file does not linger.
  RemoveFile(kNamedNodesFile);
  if (debug_ && !lines.empty()) WriteFreshFile(kNamedNodesFile, lines, 0600);
}

void DebugFiles::AppendRawAnswer(std::string_view answer) const {
  if (debug_) AppendLine(kRawAnswersFile, answer, 0644);
}

}  // namespace vorn
