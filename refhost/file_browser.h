#pragma once
// What the host's open-file dialog may show of the machine's files: the places the user
// may browse (the workspace, the aliases' directories, the home folder), the folders and
// files inside them, the tables inside a database file (an inventory, an Excel workbook,
// a dBase folder) and the text the dialog hands back for a chosen table. Nothing outside
// the places is listed or opened, whatever symbolic links point there.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace evidor::refhost {

struct Place {
  std::string label;  // what the dialog shows ("Pracovní složka", "Alias Evidor" …)
  std::string path;   // absolute, as the user will see it
};

// The places of this host: `workspace` (none when empty), the directory of every alias
// (and the folder its database reference names, when absolute), $HOME. Missing folders
// duplicates (same real folder) and the root folder itself are left out.
std::vector<Place> HostPlaces(const std::string& workspace);

// The absolute, lexically normal form of `path` when its real path (every link
// resolved) lies inside one of the places' real paths (or is one of them); nullopt for
// anything else, a path that does not exist included.
std::optional<std::string> ConfinedPath(const std::string& path, const std::vector<Place>& places);

// Kinds of what a folder shows.
enum class EntryKind { Folder, Inventory, Workbook, DBaseTable, File };

struct Entry {
  std::string name;
  std::string path;  // folder + "/" + name
  EntryKind kind = EntryKind::File;
};

// The kind a file of this name is taken for (by its extension, letter case ignored).
EntryKind KindOfFile(const std::string& name);

// Case-insensitive match of a file name against one pattern of a dialog filter
// ("*.mdb", "*.*", "Obce.mdb", "*" …; "?" stands for one character).
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The folder's sub-folders (by name, letter case ignored), then its files matching one
// of `patterns`, each only when it stays inside the places; hidden entries (".name")
// are left out. Raises evidor::Error (Czech) when the folder cannot be read.
std::vector<Entry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns,
                              const std::vector<Place>& places);

// A source of tables: an inventory file, an Excel workbook or a dBase folder.
struct TableSource {
  EntryKind kind = EntryKind::Inventory;  // Inventory, Workbook or DBaseTable (the folder)
  std::string location;                   // the file, or the dBase folder
};

// The tables of a source in their own order (an inventory's tables, a workbook's sheets,
// the .dbf files of a folder without their extension). Raises evidor::Error (Czech).
std::vector<std::string> ListTables(const TableSource& source);

// What a chosen table holds, for the dialog to show: its columns and record count, read
// the way a link to it will read it. Raises evidor::Error (Czech).
struct TablePreview {
  std::vector<std::string> columns;
  std::int64_t records = 0;
};
TablePreview PreviewTable(const TableSource& source, const std::string& table);

// The database reference of a source ("Access;/d/Obce.mdb", "Excel;/d/Lampy.xls",
// "dBase;/d/Dbf").
std::string DatabaseReference(const TableSource& source);

// The text the dialog returns for a table: "Alias:/…/Table" when an alias carries this
// very database reference, otherwise "Table;kind;location". Empty when the table's
// name cannot travel in that text (a ";" or "," in it, control characters, blanks at
// its ends).
std::string TableReferenceText(const TableSource& source, const std::string& table);

}  // namespace evidor::refhost
