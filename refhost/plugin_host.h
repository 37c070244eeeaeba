#pragma once
// The module as the host sees it: the shared library loaded with dlopen and reached
// only through its exported functions, in the order of a host's session — load,
// InitializePlugin, the command queries and messages, FinalizePlugin, unload.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "plugin/plugin_api.h"

namespace evidor::refhost {

// One item of the host's menu, built from a command's menu record.
struct MenuItem {
  int index = 0;         // command index
  std::string name;      // command name
  bool separator = false;
  std::string submenu;   // "Evidory"
  std::string caption;   // "Evidor..."
  std::string bitmap;    // resource name of the picture, "" for none
  std::string group;
};

class PluginHost {
 public:
  // Loads the library (every symbol resolved now). Raises evidor::Error naming the file
  // and the loader's message, or the export that is missing.
  explicit PluginHost(const std::string& library);
  // Unloads; FinalizePlugin first when Initialize ran and Finalize did not.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  void Initialize(IApp* app);
  // The commands' menu items in command order (message 10 on every index).
  std::vector<MenuItem> ReadMenu();
  // Message 20: runs the command with the view. Returns what MessageProc returned.
  std::int32_t Execute(int index, IMapView* view);
  std::int32_t Message(int index, std::uint32_t msg, std::intptr_t param, char* buffer);
  void SetTheme(const std::string& theme);
  // The resource's bytes; empty when the module has none of that name.
  std::vector<unsigned char> Resource(const std::string& type, const std::string& name);
  void Finalize();
  // Finalize (when needed) and dlclose; the destructor does it too.
  void Unload();

  bool initialized() const { return initialized_; }

 private:
  void* handle_ = nullptr;
  bool initialized_ = false;
  bool finalized_ = false;
  InitializePluginFn initialize_ = nullptr;
  GetCommandCountFn command_count_ = nullptr;
  GetCommandNameFn command_name_ = nullptr;
  GetCommandIndexFn command_index_ = nullptr;
  MessageProcFn message_proc_ = nullptr;
  FinalizePluginFn finalize_ = nullptr;
  SetThemeFn set_theme_ = nullptr;
  FindPluginResourceFn find_resource_ = nullptr;
};

// Where the program looks for its module: next to itself (the build tree), then in the
// private library folder of an installation (<prefix>/bin/evidor beside
// <prefix>/lib/evidor/Evidor.so). The install rules use the same relative folder.
inline constexpr const char* kInstalledModuleDir = "lib/evidor";
// The first candidate that exists; raises evidor::Error naming every place tried.
std::filesystem::path FindModule(const std::filesystem::path& program_dir);

// Splits a menu record into an item ("Evidory|Evidor..." → submenu and caption; texts
// arrive in windows-1250).
MenuItem MenuItemFromRecord(int index, const TPluginMenuRecord& record);

}  // namespace evidor::refhost
