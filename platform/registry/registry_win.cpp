// The registry on Windows: the system's own, through the registry functions. Key and
// value names are UTF-8 here and UTF-16 there; Windows itself ignores their letter case.
#include "platform/registry/registry.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/text/text.h"

namespace evidor::registry {
namespace fs = std::filesystem;
namespace {

// wchar_t is 16 bits on Windows, so the UTF-16 code units copy over one for one.
std::wstring Wide(std::string_view utf8) {
  std::u16string u = text::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(std::wstring_view wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The root key of a call. EVIDOR_REGISTRY_DIR (tests, demo workspaces) gives both
// roots a branch of their own under HKEY_CURRENT_USER\Software\Evidor\Stores, named
// after that folder, as the file store gets files of its own there.
class RootKey {
 public:
  // Without EVIDOR_REGISTRY_DIR, or with it empty, the predefined root handle is used and not
  // owned; otherwise the branch is created, or opened if present, on every construction, and its
  // handle is closed in the destructor.
  explicit RootKey(Root root) {
    key_ = root == Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const char* dir = std::getenv("EVIDOR_REGISTRY_DIR");
    if (dir == nullptr || *dir == '\0') return;
    std::wstring folder = Wide(dir);
    // Example: a folder C:\tmp\ws gives the branch
    // Software\Evidor\Stores\C:/tmp/ws\HKEY_CURRENT_USER.
    for (wchar_t& c : folder) {
      if (c == L'\\') c = L'/';  // no "\" inside a key name
    }
    const std::wstring branch = L"Software\\Evidor\\Stores\\" + folder + L"\\" +
                                (root == Root::CurrentUser ? L"HKEY_CURRENT_USER"
                                                           : L"HKEY_LOCAL_MACHINE");
    HKEY h = nullptr;
    // Failure throws instead of falling back to the real root, so redirected calls never reach the
    // real keys.
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, branch.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (status != ERROR_SUCCESS) {
      throw RegistryError("Větev registru pro " + std::string(dir) + " nelze vytvořit.");
    }
    key_ = h;
    owned_ = true;
  }
  ~RootKey() {
    // Only the branch handle is closed; the predefined roots are never closed here.
    if (owned_) RegCloseKey(key_);
  }
  RootKey(const RootKey&) = delete;
  RootKey& operator=(const RootKey&) = delete;
  // The conversion lets a temporary RootKey be passed straight to a registry function; it lives
  // until the end of that full expression, so the branch handle stays open for the call.
  operator HKEY() const { return key_; }  // NOLINT: used where the API wants the key

 private:
  HKEY key_;
  bool owned_ = false;
};

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// No leading or trailing "\", no empty names; nothing when the path is malformed.
std::optional<std::string> NormalisePath(std::string_view path) {
  // Strips one leading and one trailing backslash, then refuses empty names in between and control
  // characters. Example: "\Software\A\" becomes "Software\A", "\" becomes the empty root path, and
  // "Software\\A" is refused.
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.find("\\\\") != std::string_view::npos) return std::nullopt;
  for (char c : path) {
    if (c == '\0' || c == '\r' || c == '\n') return std::nullopt;
  }
  return std::string(path);
}

// For calls that must act: a malformed path throws with the path quoted, where lookups only report
// absence.
std::string NormaliseOrThrow(std::string_view path) {
  auto p = NormalisePath(path);
  if (!p) throw RegistryError("Neplatná cesta klíče registru " + Quote(path) + ".");
  return *p;
}

// Builds the message from the given context, the system's text for the status and a closing
// period.
[[noreturn]] void Fail(LSTATUS status, const std::string& what) {
  std::string reason;
  wchar_t* message = nullptr;
  if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(status), 0,
                     reinterpret_cast<wchar_t*>(&message), 0, nullptr) != 0 &&
      message != nullptr) {
    reason = Narrow(message);
    LocalFree(message);
    // The trailing newline, space and period are trimmed from the system text so the appended
    // period is not doubled.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
      reason.pop_back();
    }
  }
  // Falls back to the numeric status when the system gives no text.
  if (reason.empty()) reason = "chyba " + std::to_string(status);
  throw RegistryError(what + ": " + reason + ".");
}

// An open handle, closed with the object.
class Handle {
 public:
  // An empty Handle stands for a missing key and converts to false.
  Handle() = default;
  explicit Handle(HKEY h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  // Moving leaves the source empty, so the key is closed only once.
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HKEY get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HKEY h_ = nullptr;
};

// A missing key or path gives an empty Handle; any other failure throws.
Handle OpenKey(Root root, const std::string& path, REGSAM access) {
  HKEY h = nullptr;
  const LSTATUS status = RegOpenKeyExW(RootKey(root), Wide(path).c_str(), 0, access, &h);
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return Handle();
  if (status != ERROR_SUCCESS) {
    Fail(status, std::string("Klíč registru ") + RootName(root) + "\\" + path +
                     " nelze otevřít");
  }
  return Handle(h);
}

Handle CreateKey(Root root, const std::string& path) {
  HKEY h = nullptr;
  // Creates any missing keys along the path, or opens the existing key, with read and write
  // access.
  const LSTATUS status = RegCreateKeyExW(RootKey(root), Wide(path).c_str(), 0, nullptr, 0,
                                         KEY_READ | KEY_WRITE, nullptr, &h, nullptr);
  if (status != ERROR_SUCCESS) {
    Fail(status, std::string("Klíč registru ") + RootName(root) + "\\" + path +
                     " nelze vytvořit");
  }
  return Handle(h);
}

// Only these three types are told apart; binary and every other type map to Other.
ValueType TypeFrom(DWORD type) {
  switch (type) {
    case REG_SZ: return ValueType::String;
    case REG_EXPAND_SZ: return ValueType::ExpandString;
    case REG_DWORD: return ValueType::DWord;
    default: return ValueType::Other;
  }
}

// The raw value: its type and bytes; nothing when the key or the value is missing.
struct RawValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

// Size first, then data: the first call only asks for the byte count, the second fills a buffer of
// that size.
std::optional<RawValue> Query(Root root, const std::string& path, std::string_view name) {
  Handle key = OpenKey(root, path, KEY_READ);
  if (!key) return std::nullopt;
  const std::wstring wname = Wide(name);
  for (;;) {
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) Fail(status, "Hodnotu registru " + Quote(name) + " nelze číst");
    RawValue v{type, std::string(size, '\0')};
    status = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(v.bytes.data()), &size);
    // The value grew between the two calls, so the loop asks for the size again.
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
    // The value was deleted between the two calls.
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) Fail(status, "Hodnotu registru " + Quote(name) + " nelze číst");
    v.type = type;
    // The second call may report fewer bytes than the first, so the string is trimmed to that
    // count.
    v.bytes.resize(size);
    return v;
  }
}

RegistryError WrongType(std::string_view name, std::string_view path) {
  return RegistryError("Hodnota registru " + Quote(name) + " v klíči " + Quote(path) +
                       " má jiný typ.");
}

// Each write opens the key by path, creating it if needed, so a key deleted since the Key object
// was made is made anew rather than failing.
void Set(Root root, const std::string& path, std::string_view name, DWORD type,
         const void* data, DWORD size) {
  Handle key = CreateKey(root, path);
  const LSTATUS status = RegSetValueExW(key.get(), Wide(name).c_str(), 0, type,
                                        static_cast<const BYTE*>(data), size);
  if (status != ERROR_SUCCESS) Fail(status, "Hodnotu registru " + Quote(name) + " nelze zapsat");
}

}  // namespace

const char* RootName(Root root) {
  return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// The system keeps the keys; there is no file of ours.
fs::path StoreFile(Root) { return {}; }

// A malformed path counts as missing rather than throwing.
bool KeyExists(Root root, std::string_view path) {
  auto p = NormalisePath(path);
  return p && static_cast<bool>(OpenKey(root, *p, KEY_READ));
}

// Removes the key with all its subkeys and values; false when it was not there.
bool DeleteKey(Root root, std::string_view path) {
  std::string p = NormaliseOrThrow(path);
  // The empty normalised path is the root itself, as given by "\".
  if (p.empty()) throw RegistryError("Kořenový klíč registru nelze odstranit.");
  const LSTATUS status = RegDeleteTreeW(RootKey(root), Wide(p).c_str());
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) Fail(status, "Klíč registru " + Quote(p) + " nelze odstranit");
  return true;
}

// A Key holds no handle: it keeps the root and path, and every method opens the key again; Open
// only checks that the key exists now.
std::optional<Key> Key::Open(Root root, std::string_view path) {
  auto p = NormalisePath(path);
  if (!p || !OpenKey(root, *p, KEY_READ)) return std::nullopt;
  return Key(root, *p, false);
}

// Only the flag differs: writing methods check it through CheckWritable, reads are unaffected.
std::optional<Key> Key::OpenReadOnly(Root root, std::string_view path) {
  auto key = Open(root, path);
  if (key) key->read_only_ = true;
  return key;
}

Key Key::Create(Root root, std::string_view path) {
  std::string p = NormaliseOrThrow(path);
  CreateKey(root, p);
  return Key(root, p, false);
}

// Called first in every writing method, so a read-only Key throws before the registry is touched.
void Key::CheckWritable() const {
  if (read_only_)
    throw RegistryError("Klíč registru " + Quote(path_) + " je otevřen jen pro čtení.");
}

// The order is the system's enumeration order; any status other than success ends the list,
// including the normal end of the items.
std::vector<std::string> Key::ValueNames() const {
  std::vector<std::string> names;
  Handle key = OpenKey(root_, path_, KEY_READ);
  if (!key) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (RegEnumValueW(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    // size receives the name length without the terminator, so exactly the name's units are
    // converted.
    names.push_back(Narrow(std::wstring_view(name, size)));
  }
  return names;
}

// Only direct subkeys are listed; the list ends the same way as in ValueNames.
std::vector<std::string> Key::SubKeyNames() const {
  std::vector<std::string> names;
  Handle key = OpenKey(root_, path_, KEY_READ);
  if (!key) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.push_back(Narrow(std::wstring_view(name, size)));
  }
  return names;
}

std::optional<ValueType> Key::TypeOf(std::string_view name) const {
  auto v = Query(root_, path_, name);
  if (!v) return std::nullopt;
  return TypeFrom(v->type);
}

bool Key::ValueExists(std::string_view name) const { return TypeOf(name).has_value(); }

// Accepts plain and expandable strings alike, returning the latter unexpanded; any other type
// throws.
std::optional<std::string> Key::ReadString(std::string_view name) const {
  auto v = Query(root_, path_, name);
  if (!v) return std::nullopt;
  if (v->type != REG_SZ && v->type != REG_EXPAND_SZ) throw WrongType(name, path_);
  // The bytes become UTF-16 units, dropping an odd trailing byte, and every trailing zero unit is
  // removed. Example: "ab" with its terminator is 6 bytes, 3 units, read as "ab".
  std::wstring w(v->bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), v->bytes.data(), w.size() * sizeof(wchar_t));
  while (!w.empty() && w.back() == L'\0') w.pop_back();
  return Narrow(w);
}

std::optional<std::uint32_t> Key::ReadDword(std::string_view name) const {
  auto v = Query(root_, path_, name);
  if (!v) return std::nullopt;
  // The type must be REG_DWORD and the data exactly 4 bytes.
  if (v->type != REG_DWORD || v->bytes.size() != sizeof(std::uint32_t)) {
    throw WrongType(name, path_);
  }
  std::uint32_t d = 0;
  std::memcpy(&d, v->bytes.data(), sizeof d);
  return d;
}

// Reinterprets the 32 bits: 0xfffffffb gives -5.
std::optional<std::int32_t> Key::ReadInteger(std::string_view name) const {
  auto d = ReadDword(name);
  if (!d) return std::nullopt;
  return static_cast<std::int32_t>(*d);
}

void Key::WriteString(std::string_view name, std::string_view value) {
  CheckWritable();
  const std::wstring w = Wide(value);
  // The size counts the terminating zero unit: "ab" is stored as (2 + 1) × 2 = 6 bytes.
  Set(root_, path_, name, REG_SZ, w.c_str(),
      static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

void Key::WriteDword(std::string_view name, std::uint32_t value) {
  CheckWritable();
  Set(root_, path_, name, REG_DWORD, &value, sizeof value);
}

// Stores the two's-complement bits: -5 becomes 0xfffffffb.
void Key::WriteInteger(std::string_view name, std::int32_t value) {
  WriteDword(name, static_cast<std::uint32_t>(value));
}

bool Key::DeleteValue(std::string_view name) {
  CheckWritable();
  // Opening with KEY_SET_VALUE is enough to delete; a missing key or value gives false, not an
  // error.
  Handle key = OpenKey(root_, path_, KEY_SET_VALUE);
  if (!key) return false;
  const LSTATUS status = RegDeleteValueW(key.get(), Wide(name).c_str());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) Fail(status, "Hodnotu registru " + Quote(name) + " nelze odstranit");
  return true;
}

}  // namespace evidor::registry
