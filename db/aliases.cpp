/*
 * Reads the host's alias entries from the registry into a TAliases list, resolves alias-relative
 * paths, and turns "kind;location" database references into connection strings. GetAliases reloads
 * its single static list on every call, so GetWorkDir, GetIconDir, GetInventoryServerReference and
 * SplitTableReference each read the registry again. Any file name or password spliced into a
 * connection string goes through ConnectionValue, which quotes it so that it cannot add keys of
 * its own.
 */
#include "db/aliases.h"

#include <cctype>
#include <optional>

#include "platform/data/catalog.h"
#include "platform/data/data.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

constexpr const char* kAliasesSubKey = "\\Aliases";
// Alias names followed by a colon; ResolvePath takes the text before ":" as the name, and with no
// "/" the result is the alias directory alone.
constexpr const char* kWorkAlias = "Pracovní:";
constexpr const char* kIconAlias = "Ikony:";

// Position of the first member of the standard delimiter set, npos when none.
size_t FindDelimiter(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (kStandardDelimiters.Contains(text[i])) return i;
  }
  return std::string::npos;
}

std::string DropTrailingSeparator(std::string text) {
  // Only one separator is removed: "a//" becomes "a/".
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The location part of a database reference: after the first ";", the whole
// reference when it has none.
std::string Location(const std::string& reference) {
  size_t semi = reference.find(';');
  // "PostgreSQL;host=gis" gives "host=gis"; only the first ";" splits, so later ones stay in the
  // location.
  return semi == std::string::npos ? reference : reference.substr(semi + 1);
}

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  // substr stops at the end of text, so a text shorter than the prefix is compared whole.
  return text::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A value of a connection string as the data layer reads it back: blanks at its ends
// do not count (as in any connection string); a value holding ";" or a quote is put in
// quotes (an inner quote of the kind used doubled), so a file name cannot end the value
// early and bring keys of its own.
std::string ConnectionValue(const std::string& value) {
  std::string v = value;
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
  std::size_t start = 0;
  while (start < v.size() && std::isspace(static_cast<unsigned char>(v[start]))) ++start;
  v.erase(0, start);
  // No ";" and no quote: the trimmed text is used as it is.
  if (v.find_first_of(";\"'") == std::string::npos) return v;
  // "a;b" becomes "\"a;b\"". A value holding only double quotes is put in single quotes instead.
  if (v.find('"') == std::string::npos) return "\"" + v + "\"";
  if (v.find('\'') == std::string::npos) return "'" + v + "'";
  // Both quote kinds present: double quotes are used and each inner one is doubled, so a"b'c
  // becomes "a""b'c".
  std::string quoted = "\"";
  for (char c : v) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string JetTemplate(const std::string& location, const std::string& properties) {
  // properties are appended without quoting; with "" the string ends in "Extended Properties=",
  // and the Access case then appends its password key.
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ConnectionValue(location) +
         ";Extended Properties=" + properties;
}

// A text value of `path` under the user's branch, else the machine's.
std::optional<std::string> ReadSetting(const std::string& path, const std::string& name) {
  // A key that exists but holds no text value under name falls through to the machine's branch.
  for (auto root : {registry::Root::CurrentUser, registry::Root::LocalMachine}) {
    auto key = registry::Key::OpenReadOnly(root, path);
    if (!key) continue;
    if (auto type = key->TypeOf(name);
        type == registry::ValueType::String || type == registry::ValueType::ExpandString) {
      return key->ReadString(name);
    }
  }
  return std::nullopt;
}

}  // namespace

// ---- TAlias -------------------------------------------------------------------

std::string TAlias::AliasName() const { return NamePart(entry_); }

std::string TAlias::AliasDirectory() const {
  std::string value = ValuePart(entry_);
  int position = 1;
  // The first token of the value, counting positions from 1.
  return RemoveBackslash(ExtractToken(value, position, kStandardDelimiters));
}

std::string TAlias::AliasDatabaseRef() const {
  std::string value = ValuePart(entry_);
  size_t delimiter = FindDelimiter(value);
  // The text after the first delimiter, whatever kind of delimiter it is; nothing is trimmed.
  return delimiter == std::string::npos ? std::string() : value.substr(delimiter + 1);
}

// ---- TAliases -----------------------------------------------------------------

void TAliases::Load() {
  // Cleared first so a reload does not duplicate entries; this destroys every TAlias, so pointers
  // from earlier Find calls no longer point to anything.
  Clear();
  const std::string path = std::string(kProductKey) + kAliasesSubKey;
  auto key = registry::Key::Open(registry::Root::CurrentUser, path);
  // The branches are not merged: when the user's key exists, the machine's entries are never read.
  if (!key) key = registry::Key::OpenReadOnly(registry::Root::LocalMachine, path);
  if (!key) return;
  for (const std::string& name : key->ValueNames()) {
    // The nameless value is the key's default value, not an alias.
    if (name.empty()) continue;
    // A value the host did not write as text cannot name a directory; skip it
    // rather than lose every other alias.
    auto type = key->TypeOf(name);
    if (type != registry::ValueType::String && type != registry::ValueType::ExpandString) {
      continue;
    }
    // A text value that cannot be read becomes an empty value, and the alias is still listed.
    Add(name + "=" + key->ReadString(name).value_or(""));
  }
}

void TAliases::Clear() { items_.clear(); }

void TAliases::Add(std::string entry) {
  items_.push_back(std::make_unique<TAlias>(std::move(entry)));
}

const TAlias* TAliases::Find(const std::string& name) const {
  for (const auto& alias : items_) {
    // With duplicate names, the first one loaded wins.
    if (text::EqualsIgnoreCase(alias->AliasName(), name)) return alias.get();
  }
  return nullptr;
}

std::string TAliases::ResolvePath(const std::string& text) const {
  // "Pracovní:/pages/" with alias directory "/srv/w" gives "/srv/w/pages"; text with no colon, or
  // with an unknown name, comes back with only its trailing "/" dropped.
  size_t colon = text.find(':');
  std::string name = colon == std::string::npos ? std::string() : text.substr(0, colon);
  const TAlias* alias = name.empty() ? nullptr : Find(name);
  if (!alias) return DropTrailingSeparator(text);
  std::string result = alias->AliasDirectory();
  // The first "/" anywhere in the text starts the part appended to the directory.
  size_t slash = text.find('/');
  if (slash != std::string::npos) result += DropTrailingSeparator(text.substr(slash));
  return result;
}

TAliases& GetAliases() {
  static TAliases aliases;
  // Reloaded on every call, so a TAlias pointer kept from an earlier call must not be used after
  // this.
  aliases.Load();
  return aliases;
}

std::string GetWorkDir() { return GetAliases().ResolvePath(kWorkAlias) + "/"; }

std::string GetIconDir() { return GetAliases().ResolvePath(kIconAlias) + "/"; }

// ---- database references ------------------------------------------------------

TDatabaseKind GetDatabaseKind(const std::string& reference) {
  std::string kind = GetToken(reference, 1);
  if (text::EqualsIgnoreCase(kind, "Access")) return dkAccess;
  // Excel, dBase and Paradox are matched as prefixes, so a kind with a suffix after the name still
  // matches; the other kinds must match whole.
  if (StartsWithIgnoreCase(kind, "Excel")) return dkExcel;
  if (StartsWithIgnoreCase(kind, "dBase")) return dkDBase;
  if (StartsWithIgnoreCase(kind, "Paradox")) return dkParadox;
  if (text::EqualsIgnoreCase(kind, "Firebird")) return dkFirebird;
  if (text::EqualsIgnoreCase(kind, "ODBC")) return dkOdbc;
  if (text::EqualsIgnoreCase(kind, "PostgreSQL")) return dkPostgreSQL;
  return dkOther;
}

std::string GetConnectionString(const std::string& reference) {
  std::string location = Location(reference);
  switch (GetDatabaseKind(reference)) {
    case dkAccess:
      return JetTemplate(location, "") + ";Jet OLEDB:Database Password=" +
             ConnectionValue(GetDatabasePassword());
    case dkExcel:
      return JetTemplate(location, "Excel 8.0");
    case dkDBase:
      return JetTemplate(location, "dBase IV");
    case dkParadox:
      return JetTemplate(location, "Paradox 7.X");
    case dkFirebird:
      // Firebird: the location is itself the connection string.
      return location;
    case dkOdbc:
      // The location is placed inside double quotes just as it is given.
      return "Provider=MSDASQL.1;Extended Properties=\"" + location + "\"";
    case dkPostgreSQL:
      return "Provider=PostgreSQL;Data Source=" + ConnectionValue(location);
    case dkOther:
      break;
  }
  // An unknown kind gives back the whole reference unchanged.
  return reference;
}

std::string GetLinkDataSource(const std::string& reference) {
  switch (GetDatabaseKind(reference)) {
    case dkOdbc:
    case dkOther:
      return {};
    default:
      return Location(reference);
  }
}

std::string AliasValueDirectory(const std::string& value) {
  // With no ";" the whole value is the directory.
  std::string dir = value.substr(0, value.find(';'));
  while (!dir.empty() && std::isspace(static_cast<unsigned char>(dir.back()))) dir.pop_back();
  std::size_t start = 0;
  while (start < dir.size() && std::isspace(static_cast<unsigned char>(dir[start]))) ++start;
  return dir.substr(start);
}

std::string GetInventoryServerReference() {
  const TAlias* alias = GetAliases().Find("Evidor");
  if (!alias) return {};
  std::string value = ValuePart(alias->Entry());
  std::size_t semi = value.find(';');
  if (semi == std::string::npos) return {};
  // "/srv/evidor;PostgreSQL;host=gis" gives "PostgreSQL;host=gis"; any other kind counts as no
  // server.
  std::string reference = value.substr(semi + 1);
  return GetDatabaseKind(reference) == dkPostgreSQL ? reference : std::string();
}

std::string GetInventoryConnectionString(const std::string& db_file) {
  std::string server = GetInventoryServerReference();
  // Files: an Access reference, so the string carries the database password.
  if (server.empty()) return GetConnectionString("Access;" + db_file);
  // Location strips the "PostgreSQL;" kind, and the file's base name becomes the schema name.
  return data::Connection::ServerConnectionString(Location(server), BaseName(db_file));
}

std::string GetDatabasePassword() {
  return ReadSetting(kPasswordKey, kPasswordValue).value_or(kDefaultDatabasePassword);
}

TTableReference SplitTableReference(const std::string& text) {
  size_t mark = text.find(":/");
  if (mark != std::string::npos) {
    if (const TAlias* alias = GetAliases().Find(text.substr(0, mark))) {
      size_t last = text.find_last_of("/:");
      std::string table = text.substr(last + 1);
      // On a server the folder before the table is the inventory (the schema):
      // "Evidor:/Obce/Objekty" is the table Objekty of the inventory Obce.
      if (GetDatabaseKind(alias->AliasDatabaseRef()) == dkPostgreSQL && last > mark + 1) {
        // "Evidor:/Obce/Objekty": last is the final "/", folder the one before it, so schema is
        // "Obce"; for "Evidor:/Objekty" last equals mark + 1 and no schema is added.
        size_t folder = text.find_last_of('/', last - 1);
        std::string schema = text.substr(folder + 1, last - folder - 1);
        if (!schema.empty()) table = schema + "." + table;
      }
      return {alias->AliasDatabaseRef(), table};
    }
  }
  int position = 1;
  // Without a known alias, the first token is the table, and position is left 1-based after it.
  std::string table = NextToken(text, position);
  // When position has run past the end there is no reference, and the result's DatabaseRef is
  // empty.
  std::string rest = static_cast<size_t>(position) <= text.size()
                         ? text.substr(static_cast<size_t>(position) - 1)
                         : std::string();
  return {rest, table};
}

void ListCatalogTables(data::Catalog& catalog, std::vector<std::string>& list) {
  // Appends without clearing list, so names already in it stay in front.
  for (int i = 0; i < catalog.TableCount(); ++i) list.push_back(catalog.TableName(i));
}

}  // namespace evidor
