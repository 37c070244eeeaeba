/*
 * Implements the command table the host addresses by index, the conversion of texts that cross
 * into and out of the host, the derivation of command names, and the dispatch of one host message
 * to a command. DispatchMessage takes the low 16 bits of Index and Msg. It finds the command class
 * or the command object through TPluginCmds, creating the object on first use for most messages.
 * It masks most results to their low seven bits before returning them.
 */
#include "plugin/plugin.h"

#include <cstring>

#include "platform/error.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

// The comma-separated arguments of a command; the first empty one ends the list.
std::vector<std::string> SplitArgs(const std::string& input) {
  std::vector<std::string> args;
  int pos = 1;
  for (;;) {
    std::string piece = ExtractToken(input, pos, kCommaDelimiters);
    // The loop stops at the first empty piece, so "a,,b" yields only "a" and an empty text yields
    // no arguments.
    if (piece.empty()) break;
    args.push_back(std::move(piece));
  }
  return args;
}

// Most dispatch results pass through here: 0x1ff becomes 0x7f, 0x80 becomes 0, and a bool becomes
// 0 or 1.
std::int32_t Masked(std::int32_t value) { return value & 0x7f; }

}  // namespace

void WriteHostText(char* buffer, const std::string& utf8) {
  if (buffer == nullptr) return;
  const std::string bytes = text::Utf8ToCp1250(utf8);
  // Copies size + 1 bytes so the terminating NUL is written too; the host's buffer must hold the
  // whole converted text.
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
}

std::string ReadHostText(const char* buffer) {
  return buffer == nullptr ? std::string() : text::Cp1250ToUtf8(buffer);
}

void ListIndexError(std::int64_t index) {
  throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

void AbstractError(const char* operation) {
  throw Error(std::string("Příkaz nepodporuje operaci ") + operation);
}

std::string CommandNameFor(std::string_view library_path, std::string_view class_name) {
  std::string name(library_path);
  // The folder part is removed first, so a dot in a folder name, as in /opt/v1.2/Evidor, is not
  // taken for the extension.
  if (auto slash = name.find_last_of(kPathSeparators); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  // Only the last dot is cut: ./Evidor.x.so gives Evidor.x.
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  name += '.';
  // Drops the first character of the class name: Evidor.so with TEvidorCmd gives Evidor.EvidorCmd.
  // An empty class name leaves the name ending in the dot.
  if (!class_name.empty()) name += class_name.substr(1);
  return name;
}

std::string TPluginCmdClass::CommandName() const {
  return CommandNameFor(ModuleFileName(), ClassName());
}

bool TPluginCmd::Execute(std::intptr_t) { AbstractError("Execute"); }
bool TPluginCmd::ExecuteArgs(std::intptr_t, const std::vector<std::string>&) {
  AbstractError("ExecuteArgs");
}
std::int32_t TPluginCmd::HandleMessage(std::uint32_t, std::intptr_t, char*) { return 0; }
std::int32_t TPluginCmd::QueryValue40() { return 0; }
bool TPluginCmd::QueryFlag80(std::intptr_t) { return true; }
void TPluginCmd::Notify90(std::intptr_t) {}
std::int32_t TPluginCmd::QueryValue50() { return 0; }
void TPluginCmd::Notify60(std::intptr_t) {}
void TPluginCmd::Notify70(std::intptr_t) {}
std::string TPluginCmd::GetText100(std::intptr_t) { return {}; }
std::string TPluginCmd::GetText300(std::intptr_t) { return {}; }
void TPluginCmd::SetText200(std::intptr_t, const std::string&) {}

TPluginCmds::~TPluginCmds() {
  // Frees the command objects in index order before the two lists themselves are destroyed.
  for (auto& instance : instances_) instance.reset();
}

void TPluginCmds::RegisterCommand(const TPluginCmdClass& cls) {
  // Both lists grow together so an index names the same command in each. The class is held by
  // pointer and must outlive the table, as the static objects from ClassOf do. The new instance
  // slot starts empty.
  classes_.push_back(&cls);
  instances_.emplace_back();
}

std::int32_t TPluginCmds::IndexOfCommand(const std::string& name) const {
  // A linear search that recomputes each CommandName; with duplicate names, the first one
  // registered wins.
  for (std::size_t i = 0; i < classes_.size(); ++i) {
    if (text::EqualsIgnoreAsciiCase(classes_[i]->CommandName(), name)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

void TPluginCmds::CheckIndex(std::int32_t index) const {
  // The count comes from the instance list, which RegisterCommand keeps the same length as the
  // class list.
  if (index < 0 || index >= CommandCount()) ListIndexError(index);
}

const TPluginCmdClass& TPluginCmds::CommandClass(std::int32_t index) const {
  CheckIndex(index);
  return *classes_[static_cast<std::size_t>(index)];
}

TPluginCmd& TPluginCmds::CommandInstance(std::int32_t index) {
  CheckIndex(index);
  auto& slot = instances_[static_cast<std::size_t>(index)];
  // The object is created lazily; later calls return the same object until the table is destroyed.
  if (!slot) slot = classes_[static_cast<std::size_t>(index)]->Create();
  return *slot;
}

TPluginCmd* TPluginCmds::ExistingInstance(std::int32_t index) const {
  CheckIndex(index);
  // Unlike CommandInstance, this never creates an object, but it still raises for an index out of
  // range.
  return instances_[static_cast<std::size_t>(index)].get();
}

std::int32_t DispatchMessage(TPluginCmds& cmds, std::uint32_t Index, std::uint32_t Msg,
                             std::intptr_t Param, char* Buffer) {
  // Only the low 16 bits choose the command, so the index is never negative here; 0x10001 selects
  // command 1.
  const auto index = static_cast<std::int32_t>(Index & 0xffff);
  // Codes are compared on the low 16 bits, so 0x0001000a is handled as kMsgGetMenuItem. A message
  // that matches no code goes to HandleMessage with its full Msg.
  switch (Msg & 0xffff) {
    case kMsgGetMenuItem: {
      if (Param == 0) throw Error("Chybí záznam položky nabídky");
      auto* record = reinterpret_cast<TPluginMenuRecord*>(Param);
      // The record is zeroed before the class fills it, so unfilled texts stay empty and the
      // padding stays zero.
      std::memset(record, 0, sizeof(TPluginMenuRecord));
      return Masked(cmds.CommandClass(index).GetMenuItem(*record));
    }
    case kMsgExecute:
      return Masked(cmds.CommandInstance(index).Execute(Param));
    case kMsgExecuteArgs: {
      TPluginCmd& cmd = cmds.CommandInstance(index);
      const std::vector<std::string> args = SplitArgs(ReadHostText(Buffer));
      return Masked(cmd.ExecuteArgs(Param, args));
    }
    case kMsgState:
      return Masked(cmds.CommandInstance(index).State);
    case kMsgQueryValue40:
      return Masked(cmds.CommandInstance(index).QueryValue40());
    case kMsgQueryValue50:
      return Masked(cmds.CommandInstance(index).QueryValue50());
    case kMsgNotify60:
      cmds.CommandInstance(index).Notify60(Param);
      return 0;
    case kMsgNotify70:
      cmds.CommandInstance(index).Notify70(Param);
      return 0;
    case kMsgQueryFlag80: {
      // These two messages reach only a command already created; for one not yet made, they answer
      // 0 or do nothing.
      TPluginCmd* cmd = cmds.ExistingInstance(index);
      return cmd ? Masked(cmd->QueryFlag80(Param)) : 0;
    }
    case kMsgNotify90:
      if (TPluginCmd* cmd = cmds.ExistingInstance(index)) cmd->Notify90(Param);
      return 0;
    case kMsgGetText100:
      // The command is created and asked even when Buffer is null; WriteHostText then writes
      // nothing.
      WriteHostText(Buffer, cmds.CommandInstance(index).GetText100(Param));
      return 0;
    case kMsgSetText200:
      cmds.CommandInstance(index).SetText200(Param, ReadHostText(Buffer));
      return 0;
    case kMsgGetText300:
      WriteHostText(Buffer, cmds.CommandInstance(index).GetText300(Param));
      return 0;
    default:
      // The result is returned unmasked, so 0x12345 reaches the host as it is.
      return cmds.CommandInstance(index).HandleMessage(Msg, Param, Buffer);
  }
}

}  // namespace evidor
