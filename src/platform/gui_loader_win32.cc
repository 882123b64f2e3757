// On Windows the desktop dialogs are the system's own and are linked in: there is no module to
// load and a desktop is always there.
#include "platform/dialogs_factory.h"
#include "platform/dialogs_win32.h"

namespace vorn {

std::unique_ptr<Dialogs> MakeGuiDialogs() { return MakeWin32Dialogs(); }

}  // namespace vorn
