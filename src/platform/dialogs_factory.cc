#include "platform/dialogs_factory.h"

#include <cstdlib>

#include "common/settings.h"
#include "platform/dialogs_script.h"

namespace vorn {

std::unique_ptr<Dialogs> MakeDialogs(const Settings& settings) {
  if (settings.ui == "script") return std::make_unique<ScriptDialogs>(settings.ui_answers, settings.ui_log);
  if (settings.ui == "terminal") return MakeTerminalDialogs();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool display_named = (display && *display) || (wayland && *wayland);
  if (settings.ui == "gui" || display_named) {
    if (auto gui = MakeGuiDialogs()) return gui;
  }
  return MakeTerminalDialogs();
}

}  // namespace vorn
