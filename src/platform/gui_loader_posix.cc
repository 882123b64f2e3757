// Loads the desktop dialog backend only when a run needs it, so that runs without boxes never
// pay for the GUI toolkit and its fonts.
#include <dlfcn.h>

#include <cstdlib>

#include "platform/dialogs_factory.h"
#include "platform/paths.h"

namespace vorn {

std::unique_ptr<Dialogs> MakeGuiDialogs() {
  // Without a display named in the environment the module is not even loaded.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) return nullptr;
  std::string module = ProgramFolder() + "vornpadron-gui.so";
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  using Factory = Dialogs* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(handle, "VornMakeGuiDialogs"));
  if (!factory) return nullptr;
  // The module stays loaded for the life of the process.
  return std::unique_ptr<Dialogs>(factory());
}

}  // namespace vorn
