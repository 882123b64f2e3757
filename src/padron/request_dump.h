// The debug copy of the getPersona request. It holds the access ticket's token and sign, so it is
// readable by its owner only.
#ifndef VORN_PADRON_REQUEST_DUMP_H_
#define VORN_PADRON_REQUEST_DUMP_H_

#include <string>
#include <string_view>

namespace vorn {

// Replaces file with the bytes, nothing added. False when it cannot be created or filled; an
// older dump then stays as it was.
bool WriteRequestDump(const std::string& file, std::string_view bytes);

}  // namespace vorn

#endif  // VORN_PADRON_REQUEST_DUMP_H_
