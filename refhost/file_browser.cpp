/*
 * Confines the open-file dialog to a set of places and reads what lies inside them. HostPlaces
 * gathers candidate folders from the workspace, the registry aliases and $HOME, then keeps each
 * existing absolute folder once by its real path. ConfinedPath and ListFolder admit a path only
 * when its realpath lies inside a place's realpath, so symbolic links cannot lead out. ListTables
 * and PreviewTable read an inventory through data::Connection and SQLite, a workbook through
 * FreeXL or a link source, and a dBase folder by scanning its .dbf files. TableReferenceText
 * builds the text the dialog returns and accepts it only when ReadBack splits it back into the
 * same table and reference.
 */
#include "refhost/file_browser.h"

#include <freexl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include "platform/data/data.h"
#include "platform/data/link_source.h"
#include "platform/error.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "refhost/host_model.h"

namespace fs = std::filesystem;

namespace evidor::refhost {

namespace {

// Resolves every link, "." and ".." through realpath into a PATH_MAX buffer. An empty result
// stands for failure: empty input, an embedded NUL that c_str would silently cut, or a path that
// does not exist. Callers treat an empty result as not confined.
std::string RealPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return "";
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return "";
  return buffer;
}

// Prefix test on real paths that matches only whole components. With real_dir "/a/ws" the prefix
// becomes "/a/ws/", so "/a/ws-sibling/x" fails while "/a/ws/x" and "/a/ws" itself pass. real_dir
// must not be empty, because back() is read; both callers check for that.
bool Inside(const std::string& real, const std::string& real_dir) {
  if (real == real_dir) return true;
  std::string dir = real_dir;
  if (dir.back() != '/') dir += '/';
  return real.compare(0, dir.size(), dir) == 0;
}

// Compares device and inode numbers, so two spellings of one file, or a link and its target, count
// as the same. Returns false when either stat fails.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// Purely lexical, with no file system access. "/a/ws/Data/./Sub/.." becomes "/a/ws/Data/", and the
// loop then strips the slash. "/" keeps its single slash because the size must exceed 1.
std::string Normal(const std::string& path) {
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Each byte is cast to unsigned char before tolower, so bytes above 127 (parts of UTF-8 letters)
// never reach it as negative values.
std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ext is passed in lower case. The strict ">" requires at least one character before the
// extension, so a file named just ".mdb" has no extension in this sense.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
  return name.size() > ext.size() && LowerAscii(name.substr(name.size() - ext.size())) == ext;
}

// The delimiters of the module's tokens: control characters, "," and ";".
bool IsDelimiter(char c) { return static_cast<unsigned char>(c) < 32 || c == ',' || c == ';'; }

// Strips every byte up to 32 (space and all control characters) from both ends. An all-blank
// string gives "".
std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (static_cast<unsigned char>(s[b]) <= 32)) ++b;
  while (e > b && (static_cast<unsigned char>(s[e - 1]) <= 32)) --e;
  return s.substr(b, e - b);
}

// An alias as the registry holds it: name, directory (first token of the value, one
// trailing "/" removed) and database reference (the value after that token).
struct AliasEntry {
  std::string name, directory, database_ref;
};

// Opens the current user's aliases key and falls back to the local machine's key, read-only, only
// when the user key cannot be opened, so the two are never merged. Each value is cut at its first
// delimiter: "/d/Dbf;dBase;/d/Dbf/Obce" gives directory "/d/Dbf" and database_ref
// "dBase;/d/Dbf/Obce".
std::vector<AliasEntry> ReadAliases() {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kAliasesKey);
  if (!key) key = registry::Key::OpenReadOnly(registry::Root::LocalMachine, kAliasesKey);
  std::vector<AliasEntry> out;
  if (!key) return out;
  for (const std::string& name : key->ValueNames()) {
    if (name.empty()) continue;
    std::string value = key->ReadString(name).value_or("");
    std::size_t cut = 0;
    while (cut < value.size() && !IsDelimiter(value[cut])) ++cut;
    AliasEntry a{name, TrimBlanks(value.substr(0, cut)), ""};
    // The size check above 1 keeps a directory of "/" as the root instead of emptying it.
    if (a.directory.size() > 1 && a.directory.back() == '/') a.directory.pop_back();
    // cut + 1 skips the delimiter itself. A value that ends right at its delimiter gives an empty
    // reference.
    if (cut < value.size()) a.database_ref = value.substr(cut + 1);
    out.push_back(std::move(a));
  }
  return out;
}

// Kind word and location of a database reference.
std::pair<std::string, std::string> SplitReference(const std::string& ref) {
  // Splits at the first ";" only, so "dBase;/d/a;b" gives word "dBase" and location "/d/a;b"; a
  // location may itself hold semicolons. The location comes back untrimmed, and callers trim it.
  std::size_t semi = ref.find(';');
  if (semi == std::string::npos) return {TrimBlanks(ref), ""};
  return {TrimBlanks(ref.substr(0, semi)), ref.substr(semi + 1)};
}

// "access" must match exactly, letter case ignored. Excel and dBase match any word that starts
// with them, so a word such as "Excel 8.0" also counts. Folder and File never match.
bool SameKind(const std::string& word, EntryKind kind) {
  std::string w = LowerAscii(word);
  switch (kind) {
    case EntryKind::Inventory: return w == "access";
    case EntryKind::Workbook: return w.rfind("excel", 0) == 0;
    case EntryKind::DBaseTable: return w.rfind("dbase", 0) == 0;
    default: return false;
  }
}

// The table name and database reference the module reads out of `text` (its two forms).
std::pair<std::string, std::string> ReadBack(const std::string& text,
                                             const std::vector<AliasEntry>& aliases) {
  // The alias form is taken only when the text before the first ":/" names a known alias. The
  // table is then everything after the last "/" or ":", and the reference is the alias's own.
  // "Dbf:/Obce/CisDruh" gives ("CisDruh", the Dbf alias's reference).
  std::size_t mark = text.find(":/");
  if (mark != std::string::npos) {
    std::string name = text.substr(0, mark);
    for (const AliasEntry& a : aliases) {
      if (text::EqualsIgnoreCase(a.name, name))
        return {text.substr(text.find_last_of("/:") + 1), a.database_ref};
    }
  }
  // Otherwise the plain form applies: the table is the first token, trimmed, and the reference is
  // all that follows its delimiter. "Useky;Access;/d/Obce.mdb" gives ("Useky",
  // "Access;/d/Obce.mdb").
  std::size_t cut = 0;
  while (cut < text.size() && !IsDelimiter(text[cut])) ++cut;
  return {TrimBlanks(text.substr(0, cut)), cut < text.size() ? text.substr(cut + 1) : ""};
}

std::string ExcelError(const std::string& path) {
  return "Soubor " + path + " nelze číst jako sešit Excel (čitelné jsou sešity .xls)";
}

// Owns a FreeXL handle. The constructor throws the Czech workbook error when the file cannot be
// opened, closing any half-opened handle first. The destructor closes the handle.
struct Workbook {
  explicit Workbook(const std::string& path) {
    if (freexl_open_info(path.c_str(), &handle) != FREEXL_OK) {
      if (handle) freexl_close(handle);
      handle = nullptr;
      throw Error(ExcelError(path));
    }
  }
  ~Workbook() {
    if (handle) freexl_close(handle);
  }
  const void* handle = nullptr;
};

}  // namespace

// Candidates are gathered in a fixed order: the workspace, then each alias's directory followed by
// its database folder, then $HOME. The filter below keeps the first of any that resolve to the
// same real folder, so the workspace label wins over an alias that names it.
std::vector<Place> HostPlaces(const std::string& workspace) {
  std::vector<Place> candidates;
  if (!workspace.empty()) candidates.push_back({"Pracovní složka", workspace});
  for (const AliasEntry& a : ReadAliases()) {
    candidates.push_back({"Alias " + a.name, a.directory});
    auto [word, location] = SplitReference(a.database_ref);
    location = TrimBlanks(location);
    // Only absolute database locations add a place. A missing location fails is_directory, and its
    // parent folder is tried instead; the filter below drops that too if it is missing.
    if (!word.empty() && !location.empty() && location[0] == '/') {
      std::error_code ec;
      // A database file's place is its folder.
      std::string dir = fs::is_directory(location, ec) ? location : fs::path(location).parent_path().string();
      candidates.push_back({"Alias " + a.name + " (" + word + ")", dir});
    }
  }
  // $HOME counts only when it is set and absolute.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    candidates.push_back({"Domovská složka", home});

  std::vector<Place> places;
  std::vector<std::string> seen;
  for (Place& p : candidates) {
    if (p.path.empty() || p.path[0] != '/') continue;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable candidate from throwing; such a
    // candidate is just skipped.
    if (!fs::is_directory(p.path, ec)) continue;
    std::string real = RealPath(p.path);
    // The whole file system is no place: a workspace or home of "/" is left out.
    if (real.empty() || real == "/" || std::find(seen.begin(), seen.end(), real) != seen.end())
      continue;
    // seen holds real paths, while the place keeps the user's spelling, normalized. A link named
    // as an alias therefore shows under its own name but still counts as a duplicate of its
    // target.
    seen.push_back(real);
    p.path = Normal(p.path);
    places.push_back(std::move(p));
  }
  return places;
}

// Both sides are resolved on every call, so a link changed since HostPlaces ran is judged by where
// it points now. The result is the lexical form, not the real one: "/o/link-in/Obce.mdb" stays as
// given when it resolves inside a place.
std::optional<std::string> ConfinedPath(const std::string& path, const std::vector<Place>& places) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  std::string real = RealPath(path);
  if (real.empty()) return std::nullopt;
  for (const Place& p : places) {
    std::string dir = RealPath(p.path);
    if (!dir.empty() && Inside(real, dir)) return Normal(path);
  }
  return std::nullopt;
}

// .mdb, .xls and .dbf are tried in that order. Any other name, including one made only of the
// extension, is a plain File.
EntryKind KindOfFile(const std::string& name) {
  if (EndsWithNoCase(name, ".mdb")) return EntryKind::Inventory;
  if (EndsWithNoCase(name, ".xls")) return EntryKind::Workbook;
  if (EndsWithNoCase(name, ".dbf")) return EntryKind::DBaseTable;
  return EntryKind::File;
}

// Both sides are lower-cased and the pattern is trimmed first, so " *.dbf " matches "X.DBF".
bool MatchesPattern(const std::string& name, const std::string& pattern) {
  std::string n = LowerAscii(name), p = LowerAscii(TrimBlanks(pattern));
  if (p == "*.*" || p == "*") return true;
  // Iterative wildcard match with one backtrack point.
  std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = j++;
      mark = i;
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  // Only a fully consumed pattern matches, after trailing stars are skipped as matching nothing.
  // "mdb" against "*.mdb" leaves ".mdb" unmatched and gives false.
  return j == p.size();
}

// The iterator skips subfolders it has no permission for. Any other error, whether opening or
// advancing, raises Error.
std::vector<Entry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns,
                              const std::vector<Place>& places) {
  std::vector<Entry> folders, files;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) throw Error("Složku " + folder + " nelze číst: " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw Error("Složku " + folder + " nelze číst: " + ec.message());
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::string path = Normal(folder + "/" + name);
    // Each entry is confined on its own. A link pointing outside, or a broken link, is dropped,
    // while a link that resolves back inside a place stays under its own name.
    if (!ConfinedPath(path, places)) continue;
    std::error_code e2;
    // is_directory and is_regular_file follow links, so a link is listed as the kind of its
    // target. Other file types are not listed.
    if (fs::is_directory(path, e2)) {
      folders.push_back({name, path, EntryKind::Folder});
    } else if (fs::is_regular_file(path, e2)) {
      // Folders ignore the patterns, and a file needs to match only one of them. An empty patterns
      // list shows no files.
      bool match = std::any_of(patterns.begin(), patterns.end(),
                               [&](const std::string& p) { return MatchesPattern(name, p); });
      if (match) files.push_back({name, path, KindOfFile(name)});
    }
  }
  auto by_name = [](const Entry& a, const Entry& b) {
    return text::CompareIgnoreCase(a.name, b.name) < 0;
  };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  // Folders and files are sorted separately, ignoring letter case, and all folders come before all
  // files.
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

std::vector<std::string> ListTables(const TableSource& source) {
  std::vector<std::string> tables;
  switch (source.kind) {
    case EntryKind::Inventory: {
      data::Connection c;
      c.OpenFile(source.location);
      return c.TableNames();
    }
    case EntryKind::Workbook: {
      Workbook book(source.location);
      unsigned int count = 0;
      // Sheet names are read by index, which FreeXL takes as unsigned short; hence the loop stops
      // at 65536. A sheet whose name cannot be read is skipped instead of failing the list.
      freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &count);
      for (unsigned int i = 0; i < count && i < 65536; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(book.handle, static_cast<unsigned short>(i), &name) ==
                FREEXL_OK &&
            name != nullptr)
          tables.emplace_back(name);
      }
      return tables;
    }
    case EntryKind::DBaseTable: {
      std::error_code ec;
      // Unlike ListFolder, an error while advancing ends the scan quietly and keeps the tables
      // found so far.
      fs::directory_iterator it(source.location, ec);
      if (ec) throw Error("Složku " + source.location + " nelze číst: " + ec.message());
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // KindOfFile guarantees a ".dbf" ending in any case after at least one character. Cutting
        // 4 characters therefore leaves a non-empty name: "CisDruh.DBF" gives "CisDruh".
        if (name[0] != '.' && KindOfFile(name) == EntryKind::DBaseTable && it->is_regular_file(ec))
          tables.push_back(name.substr(0, name.size() - 4));
      }
      // dBase tables are sorted ignoring letter case. Inventory tables and workbook sheets keep
      // the order their source gives.
      std::sort(tables.begin(), tables.end(), [](const std::string& a, const std::string& b) {
        return text::CompareIgnoreCase(a, b) < 0;
      });
      return tables;
    }
    default:
      throw Error("Soubor " + source.location + " není databází s tabulkami");
  }
}

TablePreview PreviewTable(const TableSource& source, const std::string& table) {
  TablePreview out;
  if (source.kind == EntryKind::Inventory) {
    data::Connection c;
    c.OpenFile(source.location);
    // The table name becomes a double-quoted SQL identifier with each embedded quote doubled. A
    // name such as a"b becomes "a""b" and cannot end the identifier early.
    std::string quoted = "\"";
    for (char ch : table) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"";
    sqlite3* db = c.Handle();
    sqlite3_stmt* st = nullptr;
    std::string q = "select * from " + quoted;
    // SQLite's message is copied before sqlite3_finalize, which may change what sqlite3_errmsg
    // reports. Finalizing a null statement is harmless.
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::string why = sqlite3_errmsg(db);
      sqlite3_finalize(st);
      throw Error("Tabulku " + table + " nelze číst: " + why);
    }
    // Column names come from the prepared statement, so an empty table still reports its columns.
    for (int i = 0; i < sqlite3_column_count(st); ++i) out.columns.emplace_back(sqlite3_column_name(st, i));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++out.records;
    // Records are counted by stepping through every row. Any result other than SQLITE_DONE raises
    // Error with SQLite's message, again taken before finalizing.
    std::string why = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error("Tabulku " + table + " nelze číst: " + why);
    return out;
  }
  // Workbooks and dBase folders go through a data::LinkSource with a provider word for each kind.
  // Every record is read, only to count them.
  const char* provider = source.kind == EntryKind::Workbook ? "Excel 8.0" : "DBase 5.0";
  std::unique_ptr<data::LinkSource> s = data::OpenLinkSource(provider, source.location, table);
  for (const data::LinkColumn& col : s->Columns()) out.columns.push_back(col.name);
  out.records = static_cast<std::int64_t>(s->ReadAll().size());
  return out;
}

// The kind word and location are joined by ";" unchanged. SplitReference cuts at the first ";"
// only, so it returns the location intact even when it holds ";" or ",". Folder and File give "".
std::string DatabaseReference(const TableSource& source) {
  switch (source.kind) {
    case EntryKind::Inventory: return "Access;" + source.location;
    case EntryKind::Workbook: return "Excel;" + source.location;
    case EntryKind::DBaseTable: return "dBase;" + source.location;
    default: return "";
  }
}

std::string TableReferenceText(const TableSource& source, const std::string& table) {
  std::string ref = DatabaseReference(source);
  // A table is refused when cutting at a delimiter or trimming would change its name on the way
  // back. " lead", "a;b" and "tab\tx" all give "".
  if (ref.empty() || table.empty() || TrimBlanks(table) != table) return "";
  if (std::any_of(table.begin(), table.end(), IsDelimiter)) return "";
  std::vector<AliasEntry> aliases = ReadAliases();
  // An alias that carries this very source names it the way the user set it up.
  for (const AliasEntry& a : aliases) {
    auto [word, location] = SplitReference(a.database_ref);
    location = TrimBlanks(location);
    // An alias matches when its kind word fits the source and its location is the same file by
    // device and inode, so a different spelling of the folder still counts.
    if (!SameKind(word, source.kind) || location.empty() || !SameFile(location, source.location))
      continue;
    // A ":/" in the alias name, or a "/" or ":" in the table, would break the alias form when read
    // back, so the plain form is used instead.
    if (a.name.find(":/") != std::string::npos || table.find_first_of("/:") != std::string::npos)
      break;
    std::string rest;
    std::string dir = RealPath(a.directory), loc = RealPath(source.location);
    // When the source lies below the alias's directory, the relative part goes between the alias
    // name and the table. Directory "/d/Dbf", source "/d/Dbf/Obce" and table "CisDruh" give
    // "Dbf:/Obce/CisDruh".
    if (!dir.empty() && !loc.empty() && loc != dir && Inside(loc, dir)) rest = loc.substr(dir.size() + 1) + "/";
    std::string text = a.name + ":/" + rest + table;
    // Only the first matching alias is tried. If reading its text back does not give exactly this
    // table and the alias's reference, the plain form follows.
    if (ReadBack(text, aliases) == std::make_pair(table, a.database_ref)) return text;
    break;
  }
  // The plain form "Table;kind;location" must also read back exactly, or the result is "".
  std::string text = table + ";" + ref;
  return ReadBack(text, aliases) == std::make_pair(table, ref) ? text : "";
}

}  // namespace evidor::refhost
