// Windows only: the system's own message boxes and an input window built in memory.
#ifndef VORN_PLATFORM_DIALOGS_WIN32_H_
#define VORN_PLATFORM_DIALOGS_WIN32_H_

#include <memory>

#include "platform/dialogs.h"

namespace vorn {

std::unique_ptr<Dialogs> MakeWin32Dialogs();

}  // namespace vorn

#endif  // VORN_PLATFORM_DIALOGS_WIN32_H_
