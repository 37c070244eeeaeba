/*
 * Finds the host's main window among the top-level windows and binds the desk's application to it.
 * BindToHost clears HostAppHandle and lets FindHostWindow test the windows in order until one
 * matches; the first match wins. It then stores the handle, ShowException and the help file on the
 * application.
 */
#include "plugin/host_binding.h"

#include "platform/desk/desk.h"
#include "platform/text/text.h"
#include "plugin/module_host.h"
#include "plugin/plugin.h"
#include "util/message_dialog.h"

namespace evidor {

desk::WindowHandle HostAppHandle = 0;

namespace {

constexpr const char* kHostClassName = "TTervanMainForm";
constexpr std::string_view kHostTitlePrefix = "Tervan 7";

}  // namespace

bool FindHostWindow(desk::WindowHandle window) {
  const desk::Desk& d = desk::Current();
  const std::string class_name = d.WindowClassName(window);
  // The class name must match exactly, letter case included.
  if (class_name.empty() || class_name != kHostClassName) return true;
  const std::string title = d.WindowTitle(window);
  // The title need only start with "Tervan 7" in any ASCII case, so "TERVAN 7.1 – Obce" matches,
  // while "Tervan 8" and "Tervan" do not.
  if (title.size() < kHostTitlePrefix.size() ||
      !text::EqualsIgnoreAsciiCase(std::string_view(title).substr(0, kHostTitlePrefix.size()),
                                   kHostTitlePrefix)) {
    return true;
  }
  // The owner of the matching window is adopted, not the window itself.
  HostAppHandle = d.WindowOwner(window);
  return false;
}

std::string HostHelpFile() {
  std::string dir = HostProgramDirectory();
  if (dir.empty()) return "Tervan.hlp";
  if (dir.back() != '/' && dir.back() != '\\') dir += kPathSeparators[0];
  return dir + "Tervan.hlp";
}

desk::WindowHandle BindToHost() {
  // Clearing first means that a rebinding which finds no window leaves 0 rather than the earlier
  // owner.
  HostAppHandle = 0;
  desk::Desk& d = desk::Current();
  for (desk::WindowHandle window : d.TopLevelWindows()) {
    if (!FindHostWindow(window)) break;
  }
  desk::Application& app = d.application();
  app.handle = HostAppHandle;
  // Module::UnhookErrorHandler recognises this handler by its address when the library unloads.
  app.on_exception = &TAppMsgHandler::ShowException;
  app.help_file = HostHelpFile();
  return HostAppHandle;
}

void TAppMsgHandler::ShowException(const std::exception& error) { ShowError(error.what()); }

}  // namespace evidor
