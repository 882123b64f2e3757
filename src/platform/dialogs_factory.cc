#include "platform/dialogs_factory.h"

#include "common/settings.h"
#include "platform/dialogs_script.h"

namespace vorn {

std::unique_ptr<Dialogs> MakeDialogs(const Settings& settings) {
  if (settings.ui == "script") return std::make_unique<ScriptDialogs>(settings.ui_answers, settings.ui_log);
  if (settings.ui == "terminal") return MakeTerminalDialogs();
  // "gui" and "auto": whether a desktop can be reached is the platform's own question.
  if (auto gui = MakeGuiDialogs()) return gui;
  return MakeTerminalDialogs();
}

}  // namespace vorn
