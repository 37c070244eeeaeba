#pragma once
// The registry: keys and typed values under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
// each kept in one text file in the .reg format ("Windows Registry Editor Version
// 5.00"):
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/evidor/user.reg (default ~/.config/evidor/user.reg)
//   HKEY_LOCAL_MACHINE  /etc/evidor/machine.reg
// EVIDOR_REGISTRY_DIR, when set, holds both files instead (user.reg, machine.reg).
// On Windows (registry_win.cpp) the keys are the system registry's own; there
// EVIDOR_REGISTRY_DIR gives both roots a branch of their own under
// HKEY_CURRENT_USER\Software\Evidor\Stores, and StoreFile is empty.
//
// Key paths are written with "\" ("\Software\MERSONA\TERVAN\7.0\Aliases"; a leading
// "\" is optional) and compared ignoring letter case, as are value names. The default
// value of a key has the empty name.
//
// Files are written as UTF-8 (the Windows tool writes UTF-16; both are read). Every
// write takes an exclusive lock, reads the file again, changes it and replaces it
// atomically, so writers in several processes never lose each other's values. A file
// that cannot be read as .reg text raises an error naming the file and the line, and is
// never rewritten.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace evidor::registry {

// Any failure of the registry: wrong value type, a damaged store file, a write that
// cannot be done.
class RegistryError : public Error {
 public:
  using Error::Error;
};

enum class Root { CurrentUser, LocalMachine };

enum class ValueType {
  String,        // REG_SZ
  ExpandString,  // REG_EXPAND_SZ (read as text too)
  DWord,         // REG_DWORD
  Other,         // binary, multi-string, qword ...: kept as stored, not readable here
};

// The file that holds a root's keys (it need not exist).
std::filesystem::path StoreFile(Root root);
// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE".
const char* RootName(Root root);

// True when the key exists (also when only keys below it are stored).
bool KeyExists(Root root, std::string_view path);
// Removes a key with its values and all keys below it; false when it did not exist.
bool DeleteKey(Root root, std::string_view path);

// An open key. Reads see the store file as it is at the time of each call.
class Key {
 public:
  // Opens an existing key; nothing when it does not exist.
  static std::optional<Key> Open(Root root, std::string_view path);
  // Opens the key, creating it (and the keys above it) in the store when missing.
  static Key Create(Root root, std::string_view path);
  // Opens an existing key for reading only; writes through it raise RegistryError.
  static std::optional<Key> OpenReadOnly(Root root, std::string_view path);

  Root GetRoot() const { return root_; }
  // Normalised path without leading "\" ("Software\MERSONA\TERVAN\7.0\Aliases").
  const std::string& Path() const { return path_; }
  bool ReadOnly() const { return read_only_; }

  // Value names in stored order; the default value, when set, has the empty name.
  std::vector<std::string> ValueNames() const;
  // Names of the keys directly below this one.
  std::vector<std::string> SubKeyNames() const;
  bool ValueExists(std::string_view name) const;
  std::optional<ValueType> TypeOf(std::string_view name) const;

  // Nothing when the value (or the key) is missing; RegistryError when the value has
  // another type (ReadString accepts String and ExpandString).
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<std::uint32_t> ReadDword(std::string_view name) const;
  // The double word as a signed 32-bit integer.
  std::optional<std::int32_t> ReadInteger(std::string_view name) const;

  // Creates or replaces the value (and the key when it was deleted meanwhile). A value
  // whose name differs only in letter case is replaced and keeps its stored name.
  void WriteString(std::string_view name, std::string_view value);
  void WriteDword(std::string_view name, std::uint32_t value);
  void WriteInteger(std::string_view name, std::int32_t value);
  // False when there was no such value.
  bool DeleteValue(std::string_view name);

 private:
  Key(Root root, std::string path, bool read_only)
      : root_(root), path_(std::move(path)), read_only_(read_only) {}
  void CheckWritable() const;

  Root root_;
  std::string path_;
  bool read_only_;
};

}  // namespace evidor::registry
