// What a box says about the openssl tool when it could not be started at all.
#ifndef VORN_AUTH_TOOL_NOT_STARTED_H_
#define VORN_AUTH_TOOL_NOT_STARTED_H_

#include <string>
#include <string_view>

#include "platform/process.h"

namespace vorn {

// REQUIRES: result.exit_code == -1. The line (CR LF ended) for a tool that was not started: a
// file that exists but did not start is named as such; a missing one gets missing_line with the
// place it was looked for first, so that the user knows which folder to put it in.
std::string ToolNotStartedLine(const ProcessResult& result, std::string_view missing_line);

}  // namespace vorn

#endif  // VORN_AUTH_TOOL_NOT_STARTED_H_
