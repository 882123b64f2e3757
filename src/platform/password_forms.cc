/*
 * Pairs the converted password with its raw bytes: on POSIX, E9 gives C3 A9, then E9.
 */
#include "platform/password_forms.h"

#include "platform/native_text.h"

namespace vorn {

std::vector<std::string> PasswordForms(std::string_view given) {
  std::vector<std::string> forms{Utf8FromNative(given)};
  if (forms.front() != given) forms.emplace_back(given);
  return forms;
}

}  // namespace vorn
