// The library's start-up and shutdown, and the functions it exports to the host.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/desk/desk.h"
#include "platform/error.h"
#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/module_host.h"
#include "plugin/plugin.h"
#include "plugin/plugin_api.h"
#include "plugin/resources.h"
#include "plugin/tbx_switcher.h"
#include "util/message_dialog.h"

namespace evidor {

// Defined here, in the order they come to life, so that unloading takes them down in
// the reverse order.
namespace {
std::unique_ptr<TTBXSwitcher> theme_switcher;
}  // namespace
std::unique_ptr<TPluginCmds> PluginCmds;
Ref<IApp> HostApp;

TTBXSwitcher& ThemeSwitcher() {
  if (!theme_switcher) throw Error("Přepínač vzhledu není k dispozici");
  return *theme_switcher;
}

namespace {

TPluginCmds& Table() {
  if (!PluginCmds) throw Error("Příkazy modulu již byly uvolněny");
  return *PluginCmds;
}

// Shows an error through the application's handler; nothing may escape to the host.
// Before InitializePlugin installed the handler (or once unloading removed it) the
// error still reaches the user: on standard error and, when a desk exists, in its
// error box.
void Report(const std::exception& error) noexcept {
  try {
    if (desk::HasCurrent() && desk::Current().application().on_exception) {
      desk::Current().application().HandleException(error);
      return;
    }
    std::fprintf(stderr, "Evidor: %s\n", error.what());
    std::fflush(stderr);
    if (desk::HasCurrent()) ShowError(error.what());
  } catch (...) {
  }
}

// The exports that raise their errors (InitializePlugin, GetCommandName,
// GetCommandIndex) to a host that catches them, like the reference host. A Windows host
// cannot catch an error of the module's language: there such an error is reported as
// MessageProc reports its own, and the export gives its failure value.
template <class R, class Body>
R Raising([[maybe_unused]] R failed, Body&& body) {
#ifdef _WIN32
  try {
    return body();
  } catch (const std::exception& error) {
    Report(error);
  } catch (...) {
    Report(Error("Neznámá chyba"));
  }
  return failed;
#else
  return body();
#endif
}

// Load and unload of the library.
class Module {
 public:
  Module() {
    theme_switcher = std::make_unique<TTBXSwitcher>();
    PluginCmds = std::make_unique<TPluginCmds>();
    PluginCmds->RegisterCommand(ClassOf<TEvidorSetCmd>());
    PluginCmds->RegisterCommand(ClassOf<TSeparator>());
    PluginCmds->RegisterCommand(ClassOf<TEvidorCmd>());
  }

  ~Module() {
    HostApp.reset();
    UnhookErrorHandler();
    ReleaseModuleDesk();
    theme_switcher.reset();
    // A host that never finalized: the command objects go with the library.
    PluginCmds.reset();
  }

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

 private:
  // The handler lives in this library: once it is unloaded, the application must not
  // call it any more.
  static void UnhookErrorHandler() noexcept {
    try {
      if (!desk::HasCurrent()) return;
      desk::Application& app = desk::Current().application();
      using Handler = void (*)(const std::exception&);
      const Handler* target = app.on_exception.target<Handler>();
      if (target != nullptr && *target == &TAppMsgHandler::ShowException) {
        app.on_exception = nullptr;
      }
    } catch (...) {
    }
  }
};

Module module;

}  // namespace
}  // namespace evidor

using namespace evidor;

extern "C" {

void EVIDOR_CALL InitializePlugin(evidor::IUnknown* App) {
  Raising(0, [App] {
    // Our own reference for the duration of the call.
    const Ref<evidor::IUnknown> hold(App);
    EnsureModuleDesk();
    HostApp = App != nullptr ? CastHost<IApp>(App, "IApp") : Ref<IApp>();
    if (App != nullptr) BindToHost();
    return 0;
  });
}

std::int32_t EVIDOR_CALL GetCommandCount() {
  return PluginCmds ? PluginCmds->CommandCount() : 0;
}

void EVIDOR_CALL GetCommandName(std::int32_t Index, char* Buffer) {
  const bool written = Raising(false, [Index, Buffer] {
    WriteHostText(Buffer, Table().CommandClass(Index).CommandName());
    return true;
  });
  if (!written) WriteHostText(Buffer, "");  // a host that cannot catch reads no name
}

std::int32_t EVIDOR_CALL GetCommandIndex(const char* Name) {
  return Raising(-1, [Name] { return Table().IndexOfCommand(ReadHostText(Name)); });
}

std::int32_t EVIDOR_CALL MessageProc(std::uint32_t Index, std::uint32_t Msg,
                                     std::intptr_t Param, char* Buffer) {
  try {
    return DispatchMessage(Table(), Index, Msg, Param, Buffer);
  } catch (const std::exception& error) {
    Report(error);
  } catch (...) {
    Report(Error("Neznámá chyba"));
  }
  return 0;
}

void EVIDOR_CALL FinalizePlugin() { PluginCmds.reset(); }

void EVIDOR_CALL SetTheme(const char* Theme) {
  Raising(0, [Theme] {
    ThemeSwitcher().SetTheme(ReadHostText(Theme));
    return 0;
  });
}

const unsigned char* EVIDOR_CALL FindPluginResource(const char* Type, const char* Name,
                                                    std::uint32_t* Size) {
  const Resource* r = (Type && Name) ? FindResource(Type, Name) : nullptr;
  if (Size != nullptr) *Size = r ? static_cast<std::uint32_t>(r->data.size()) : 0;
  return r ? r->data.data() : nullptr;
}

}  // extern "C"
