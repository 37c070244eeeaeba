// The shell the module uses: the desktop's, or one a test or the host put in its place.
// The same on every system; only the desktop shell itself differs (shell.cpp,
// shell_win.cpp).
#include <atomic>

#include "platform/shell/shell.h"

namespace evidor::shell {

namespace {

std::atomic<Shell*> current{nullptr};

DesktopShell& Desktop() {
  static DesktopShell shell;
  return shell;
}

}  // namespace

Shell& Current() {
  Shell* s = current.load();
  return s != nullptr ? *s : Desktop();
}

void SetCurrent(Shell* shell) { current.store(shell); }

ScopedShell::ScopedShell(Shell& shell) : previous_(current.load()) { SetCurrent(&shell); }

ScopedShell::~ScopedShell() { SetCurrent(previous_); }

}  // namespace evidor::shell
