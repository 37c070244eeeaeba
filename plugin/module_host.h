#pragma once
// What the module needs of the process that loaded it and that differs by system:
// the host program's folder, and on Windows the desk the module brings along
// (module_host.cpp, module_host_win.cpp).
#include <string>

namespace evidor {

// The folder of the process's main program; "" when it cannot be told.
std::string HostProgramDirectory();

// Makes sure a desk is current before the host's first command. The reference host
// sets its own; a host that knows nothing of desks (Windows) gets one made by the
// module: the browser desk, opened in the user's default browser, or with
// EVIDOR_DESK=console the console desk (messages on standard error, nobody asked).
void EnsureModuleDesk();
// Ends the desk EnsureModuleDesk made, if any.
void ReleaseModuleDesk() noexcept;

}  // namespace evidor
