#include "platform/native_text.h"

namespace vorn {

std::optional<std::string> NativeFromUtf8(std::string_view utf8) { return std::string(utf8); }

}  // namespace vorn
