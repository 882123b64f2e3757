// One line of the script dialogs' log, as a test expects it.
#ifndef VORN_TESTS_SUPPORT_BOX_LINE_H_
#define VORN_TESTS_SUPPORT_BOX_LINE_H_

#include <string>

#include "platform/dialogs_script.h"

namespace vorn::test {

// kind TAB title TAB text [TAB answer] LF, title and text escaped as the log writes them. An empty
// answer adds nothing (the boxes that are not questions).
inline std::string BoxLine(const std::string& kind, const std::string& title, const std::string& text,
                           const std::string& answer = "") {
  std::string line = kind + "\t" + EscapeForLog(title) + "\t" + EscapeForLog(text);
  if (!answer.empty()) line += "\t" + answer;
  return line + "\n";
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_BOX_LINE_H_
