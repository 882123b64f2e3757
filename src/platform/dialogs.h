// The user dialogs: four modal message boxes, the alert box and the input window. One backend is
// chosen at start (gui, terminal or script); see platform/dialogs_factory.h.
#ifndef VORN_PLATFORM_DIALOGS_H_
#define VORN_PLATFORM_DIALOGS_H_

#include <optional>
#include <string>

namespace vorn {

// Texts are Windows-1252 bytes; CR LF starts a new line and no other character has a meaning.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Info(const std::string& text, const std::string& title) = 0;
  virtual void Exclamation(const std::string& text, const std::string& title) = 0;
  virtual bool YesNo(const std::string& text, const std::string& title) = 0;
  virtual void Stop(const std::string& text, const std::string& title) = 0;
  // Every ";" of the text is a line break; the title is empty.
  virtual void Alert(const std::string& text) = 0;
  // One numeric field of at most max_chars characters. nullopt when cancelled or closed.
  virtual std::optional<std::string> Input(const std::string& title, const std::string& label,
                                           const std::string& initial, int max_chars) = 0;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_DIALOGS_H_
