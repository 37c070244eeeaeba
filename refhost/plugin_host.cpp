/*
 * Wraps a dynamically loaded module. The constructor opens the library and resolves its exports
 * into function-pointer members, and every later call goes through those pointers. Initialize and
 * Finalize set the initialized_ and finalized_ flags. Message checks them, so it refuses messages
 * before InitializePlugin and after FinalizePlugin. ReadMenu calls MessageProc directly and skips
 * that check. Unload finalizes and then closes the handle, and the destructor runs Unload.
 * MenuItemFromRecord decodes a command's zero-padded windows-1250 record into a MenuItem, and
 * FindModule chooses the module file from two candidate paths.
 */
#include "refhost/plugin_host.h"

#include <dlfcn.h>

#include <cstring>
#include <iostream>

#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor::refhost {

namespace {

template <class Fn>
Fn Symbol(void* handle, const char* name, const std::string& library) {
  // Clears any loader error left from earlier calls before the lookup; the outcome is judged by
  // the null pointer alone, so an export whose address is null counts as missing.
  dlerror();
  void* p = dlsym(handle, name);
  if (p == nullptr) {
    throw Error("Modul " + library + " neexportuje funkci " + name);
  }
  return reinterpret_cast<Fn>(p);
}

// A zero-padded field of the record as UTF-8.
std::string Field(const char* data, std::size_t size) {
  // strnlen stops at the first zero byte or at size, so a field filled to its full length without
  // a terminator is still read within bounds; a field holding "EVIDOR" and zero padding yields
  // those 6 bytes before conversion.
  return text::Cp1250ToUtf8(std::string_view(data, strnlen(data, size)));
}

}  // namespace

PluginHost::PluginHost(const std::string& library) {
  // RTLD_NOW binds every undefined symbol of the library at load, so a broken dependency fails
  // here rather than at a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror may give null, in which case a fixed text stands in the message.
    const char* why = dlerror();
    throw Error("Modul " + library + " nelze načíst: " + (why ? why : "neznámá chyba"));
  }
  try {
    initialize_ = Symbol<InitializePluginFn>(handle_, "InitializePlugin", library);
    command_count_ = Symbol<GetCommandCountFn>(handle_, "GetCommandCount", library);
    command_name_ = Symbol<GetCommandNameFn>(handle_, "GetCommandName", library);
    command_index_ = Symbol<GetCommandIndexFn>(handle_, "GetCommandIndex", library);
    message_proc_ = Symbol<MessageProcFn>(handle_, "MessageProc", library);
    finalize_ = Symbol<FinalizePluginFn>(handle_, "FinalizePlugin", library);
    set_theme_ = Symbol<SetThemeFn>(handle_, "SetTheme", library);
    // Pictures are optional: a module without them gets a menu without pictures.
    find_resource_ =
        reinterpret_cast<FindPluginResourceFn>(dlsym(handle_, "FindPluginResource"));
  } catch (...) {
    // A constructor that throws gets no destructor call, so the library is closed here when a
    // required export is missing, and handle_ is cleared before the rethrow.
    dlclose(handle_);
    handle_ = nullptr;
    throw;
  }
}

PluginHost::~PluginHost() {
  try {
    // Exceptions derived from std::exception raised while unloading go to standard error instead
    // of leaving the destructor.
    Unload();
  } catch (const std::exception& e) {
    std::cerr << "Evidor: " << e.what() << std::endl;
  }
}

// initialized_ is set only after InitializePlugin returns; if it throws, Message keeps refusing
// and Unload will not call FinalizePlugin.
void PluginHost::Initialize(IApp* app) {
  initialize_(app);
  initialized_ = true;
}

std::vector<MenuItem> PluginHost::ReadMenu() {
  std::vector<MenuItem> items;
  std::int32_t count = command_count_();
  for (std::int32_t i = 0; i < count; ++i) {
    TPluginMenuRecord record;
    // Zeroed before each call so that fields the module leaves unwritten read as empty, and an
    // unset Kind of 0 makes the item a separator.
    std::memset(&record, 0, sizeof record);
    // The record's address travels as the integer parameter; a zero answer skips the command but
    // not its index, so later items keep their own command numbers.
    std::int32_t ok = message_proc_(static_cast<std::uint32_t>(i), kMsgGetMenuItem,
                                    reinterpret_cast<std::intptr_t>(&record), nullptr);
    if (ok == 0) continue;  // the command wants no menu item
    MenuItem item = MenuItemFromRecord(i, record);
    // Zero-filled so a shorter name still ends in a terminator; GetCommandName gets only the
    // buffer, with no length.
    char name[1024] = {};
    command_name_(i, name);
    item.name = text::Cp1250ToUtf8(name);
    items.push_back(std::move(item));
  }
  return items;
}

std::int32_t PluginHost::Execute(int index, IMapView* view) {
  return Message(index, kMsgExecute, reinterpret_cast<std::intptr_t>(view), nullptr);
}

std::int32_t PluginHost::Message(int index, std::uint32_t msg, std::intptr_t param,
                                 char* buffer) {
  if (!initialized_ || finalized_) throw Error("Modul není inicializován");
  return message_proc_(static_cast<std::uint32_t>(index), msg, param, buffer);
}

void PluginHost::SetTheme(const std::string& theme) {
  set_theme_(text::Utf8ToCp1250(theme).c_str());
}

std::vector<unsigned char> PluginHost::Resource(const std::string& type,
                                                const std::string& name) {
  // A module without FindPluginResource, or an empty name, gives an empty result without calling
  // into the module.
  if (find_resource_ == nullptr || name.empty()) return {};
  std::uint32_t size = 0;
  const unsigned char* data = find_resource_(type.c_str(), name.c_str(), &size);
  if (data == nullptr) return {};
  // The bytes are copied out of the module's memory, so the result stays usable after the library
  // is closed.
  return std::vector<unsigned char>(data, data + size);
}

void PluginHost::Finalize() {
  // finalized_ is set before FinalizePlugin runs, so a second Finalize, or the one inside Unload,
  // never calls it again even if the first call throws.
  if (initialized_ && !finalized_) {
    finalized_ = true;
    finalize_();
  }
}

void PluginHost::Unload() {
  // Repeated calls, and the destructor after an explicit Unload, find handle_ null and do nothing.
  if (handle_ == nullptr) return;
  // Finalize must come before dlclose, because FinalizePlugin is code inside the library being
  // closed.
  Finalize();
  dlclose(handle_);
  handle_ = nullptr;
}

std::filesystem::path FindModule(const std::filesystem::path& program_dir) {
  // lexically_normal folds the "..", so for program_dir <prefix>/bin the second candidate becomes
  // <prefix>/lib/evidor/Evidor.so in both the return value and the error text.
  const std::filesystem::path candidates[] = {
      (program_dir / "Evidor.so").lexically_normal(),
      (program_dir / ".." / kInstalledModuleDir / "Evidor.so").lexically_normal()};
  std::string tried;
  for (const std::filesystem::path& p : candidates) {
    std::error_code ec;
    // The error_code form turns a missing or unreadable path into false instead of an exception,
    // and a directory named like the module is not a regular file.
    if (std::filesystem::is_regular_file(p, ec)) return p;
    tried += (tried.empty() ? "" : ", ") + p.string();
  }
  throw Error("Modul Evidor.so nebyl nalezen (hledán v: " + tried + ")");
}

MenuItem MenuItemFromRecord(int index, const TPluginMenuRecord& record) {
  MenuItem item;
  item.index = index;
  std::string path = Field(record.MenuPath, sizeof record.MenuPath);
  // The split is at the last bar: "A|B|C" gives submenu "A|B" and caption "C"; a path with no bar
  // is all caption with an empty submenu.
  std::size_t bar = path.rfind('|');
  item.submenu = bar == std::string::npos ? "" : path.substr(0, bar);
  item.caption = bar == std::string::npos ? path : path.substr(bar + 1);
  // Either condition is enough, so a zeroed record is a separator whatever its path says.
  item.separator = record.Kind == 0 || item.caption == "-";
  item.bitmap = Field(record.BitmapName, sizeof record.BitmapName);
  item.group = Field(record.Group, sizeof record.Group);
  return item;
}

}  // namespace evidor::refhost
