#pragma once
// Binding the module's application object to the host: the host's main window becomes
// the owner of the module's windows, errors nobody handled are shown in the module's
// error box, help goes to the host's help file.
#include <exception>
#include <string>

#include "platform/desk/form.h"

namespace evidor {

// The host's application window once found; 0 before and when not found.
extern desk::WindowHandle HostAppHandle;

// Looks for the host's main window, adopts its owner as the application window,
// installs ShowException and the help file. Returns HostAppHandle.
desk::WindowHandle BindToHost();

// The enumeration step for one window: false stops the enumeration (a match; then
// HostAppHandle is the window's owner), true goes on.
bool FindHostWindow(desk::WindowHandle window);

// The application's error handler: the error's message in the module's error box.
class TAppMsgHandler {
 public:
  TAppMsgHandler() = delete;
  static void ShowException(const std::exception& error);
};

// The help file: the directory of the process's main program + "Tervan.hlp".
std::string HostHelpFile();

}  // namespace evidor
