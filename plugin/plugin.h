#pragma once
// The command table and the command base class. The host addresses commands by index;
// the table maps the index to a command class (registered at load) and to the command
// object made for it on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "plugin/plugin_api.h"

namespace evidor {

class TPluginCmd;

// A command class: the operations the host reaches without a command object (the
// constructor, the name, the menu record).
class TPluginCmdClass {
 public:
  virtual ~TPluginCmdClass() = default;
  virtual std::unique_ptr<TPluginCmd> Create() const = 0;  // slot 0
  // Slot 1: the library's file name with its extension replaced by "." and the class
  // name without its "T" (Evidor.so and TEvidorCmd give Evidor.EvidorCmd).
  virtual std::string CommandName() const;
  // Slot 2: fills the record, which the caller has zeroed.
  virtual bool GetMenuItem(TPluginMenuRecord& record) const = 0;
  virtual const char* ClassName() const = 0;
};

// Base of every command. Slots 3 to 14 follow in the host's order; the defaults are
// what a command that does not care answers. Execute and ExecuteArgs are abstract:
// calling the base raises the abstract-call error.
class TPluginCmd {
 public:
  TPluginCmd() : State(true) {}
  virtual ~TPluginCmd() = default;
  TPluginCmd(const TPluginCmd&) = delete;
  TPluginCmd& operator=(const TPluginCmd&) = delete;

  virtual bool Execute(std::intptr_t Param);                                      // 3
  virtual bool ExecuteArgs(std::intptr_t Param, const std::vector<std::string>& Args);  // 4
  virtual std::int32_t HandleMessage(std::uint32_t Msg, std::intptr_t Param,
                                     char* Buffer);                               // 5
  virtual std::int32_t QueryValue40();                                            // 6
  virtual bool QueryFlag80(std::intptr_t Param);                                  // 7
  virtual void Notify90(std::intptr_t Param);                                     // 8
  virtual std::int32_t QueryValue50();                                            // 9
  virtual void Notify60(std::intptr_t Param);                                     // 10
  virtual void Notify70(std::intptr_t Param);                                     // 11
  virtual std::string GetText100(std::intptr_t Param);                            // 12
  virtual std::string GetText300(std::intptr_t Param);                            // 13
  virtual void SetText200(std::intptr_t Param, const std::string& Text);          // 14

  bool State;
};

// The class object of a command type T. T provides `static constexpr const char*
// kClassName` and `static bool GetMenuItem(TPluginMenuRecord&)`.
template <class T>
class TCommandClass final : public TPluginCmdClass {
 public:
  std::unique_ptr<TPluginCmd> Create() const override { return std::make_unique<T>(); }
  bool GetMenuItem(TPluginMenuRecord& record) const override { return T::GetMenuItem(record); }
  const char* ClassName() const override { return T::kClassName; }
};

template <class T>
const TPluginCmdClass& ClassOf() {
  static const TCommandClass<T> instance;
  return instance;
}

// The command table: the class list and the instance list, kept in step.
class TPluginCmds {
 public:
  TPluginCmds() = default;
  ~TPluginCmds();  // frees every command object, then the lists
  TPluginCmds(const TPluginCmds&) = delete;
  TPluginCmds& operator=(const TPluginCmds&) = delete;

  void RegisterCommand(const TPluginCmdClass& cls);
  // First index whose CommandName equals name, A-Z folded; -1 if none.
  std::int32_t IndexOfCommand(const std::string& name) const;
  const TPluginCmdClass& CommandClass(std::int32_t index) const;
  // The object at index, created through its class on first use.
  TPluginCmd& CommandInstance(std::int32_t index);
  // The object at index if it was created, else none.
  TPluginCmd* ExistingInstance(std::int32_t index) const;
  std::int32_t CommandCount() const { return static_cast<std::int32_t>(instances_.size()); }

 private:
  void CheckIndex(std::int32_t index) const;

  std::vector<const TPluginCmdClass*> classes_;
  std::vector<std::unique_ptr<TPluginCmd>> instances_;
};

// The error of an index outside a list: "List index out of bounds (%d)".
[[noreturn]] void ListIndexError(std::int64_t index);
// The error of calling an operation a command does not supply.
[[noreturn]] void AbstractError(const char* operation);

// Texts for and from the host: windows-1250, NUL-terminated. Writing to a missing
// buffer writes nothing; a missing text reads as empty.
void WriteHostText(char* buffer, const std::string& utf8);
std::string ReadHostText(const char* buffer);

// The full path of this library as the dynamic loader knows it (module_file.cpp,
// module_file_win.cpp).
std::string ModuleFileName();
// What ends a folder name in the paths the loader reports.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "\\/";
#else
inline constexpr const char* kPathSeparators = "/";
#endif
// A command's name from the library's path and the command's class name: the file
// name with its extension replaced by "." and the class name without its first letter.
std::string CommandNameFor(std::string_view library_path, std::string_view class_name);

// Module-wide values, defined with the library's start-up.
// The command table: from load until FinalizePlugin.
extern std::unique_ptr<TPluginCmds> PluginCmds;
// The host's application object: from InitializePlugin until unload.
extern Ref<IApp> HostApp;

// Dispatches one message to a command (MessageProc without its error handling).
std::int32_t DispatchMessage(TPluginCmds& cmds, std::uint32_t Index, std::uint32_t Msg,
                             std::intptr_t Param, char* Buffer);

}  // namespace evidor
