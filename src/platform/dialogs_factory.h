// Chooses the dialog backend once at start.
#ifndef VORN_PLATFORM_DIALOGS_FACTORY_H_
#define VORN_PLATFORM_DIALOGS_FACTORY_H_

#include <memory>
#include <string>

#include "platform/dialogs.h"

namespace vorn {

struct Settings;

// ui: "gui", "terminal", "script" or "auto" (gui when a display can be opened, else terminal).
std::unique_ptr<Dialogs> MakeDialogs(const Settings& settings);

std::unique_ptr<Dialogs> MakeTerminalDialogs();

// The desktop backend: the system's own dialogs on Windows; elsewhere loaded from its module
// beside the program only when it is used, nullptr when no display is named or the module or the
// display cannot be opened.
std::unique_ptr<Dialogs> MakeGuiDialogs();

}  // namespace vorn

#endif  // VORN_PLATFORM_DIALOGS_FACTORY_H_
