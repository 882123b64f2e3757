#include "padron/request_dump.h"

#include "platform/file_system.h"

namespace vorn {

bool WriteRequestDump(const std::string& file, std::string_view bytes) {
  // Owner-only (the envelope holds token and sign), made anew so that a link in the input
  // folder is replaced rather than written through; a dump cut by a full disk is not left behind.
  return ReplaceFile(file, bytes, 0600) == ReplaceResult::kDone;
}

}  // namespace vorn
