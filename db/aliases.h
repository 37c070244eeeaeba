#pragma once
// Aliases of the host (name = directory[;database reference]) read from the registry,
// alias-relative paths, database references ("kind;location") and the connection
// strings built from them.
#include <memory>
#include <string>
#include <vector>

namespace evidor {

namespace data {
class Catalog;
}

// The registry branch the host keeps its settings under.
inline constexpr const char* kProductKey = "\\Software\\MERSONA\\TERVAN\\7.0";

// One alias entry, held whole as "name=value".
class TAlias {
 public:
  explicit TAlias(std::string entry) : entry_(std::move(entry)) {}
  const std::string& Entry() const { return entry_; }
  // Text before the first "=".
  std::string AliasName() const;
  // The value's first token, trimmed, without one trailing path separator.
  std::string AliasDirectory() const;
  // The value after its first token and that token's delimiter (untrimmed); empty
  // when the value holds no delimiter.
  std::string AliasDatabaseRef() const;

 private:
  std::string entry_;
};

class TAliases {
 public:
  TAliases() = default;
  virtual ~TAliases() = default;
  TAliases(const TAliases&) = delete;
  TAliases& operator=(const TAliases&) = delete;

  // Refills the list from "<product key>\Aliases", the user's branch first, the
  // machine's read-only when the user has none. No key: empty list.
  virtual void Load();

  void Clear();
  void Add(std::string entry);
  int Count() const { return static_cast<int>(items_.size()); }
  const TAlias& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }

  // First alias whose name equals `name` ignoring case; nullptr when none.
  const TAlias* Find(const std::string& name) const;
  // "Alias:" or "Alias:/sub/dir" to a directory; text without a known alias comes
  // back with one trailing separator removed.
  std::string ResolvePath(const std::string& text) const;

 private:
  std::vector<std::unique_ptr<TAlias>> items_;
};

// The process-wide alias list, reloaded on every call.
TAliases& GetAliases();
// Directory the pages are written to ("Pracovní:"), with a trailing separator.
std::string GetWorkDir();
// Directory of the icons the pages show ("Ikony:"), with a trailing separator.
std::string GetIconDir();

// dkPostgreSQL: "PostgreSQL;" + a libpq connection string, the server that keeps the
// inventories of a team (after dkOther, so that the other kinds keep their numbers).
enum TDatabaseKind {
  dkAccess, dkExcel, dkDBase, dkParadox, dkFirebird, dkOdbc, dkOther, dkPostgreSQL
};

TDatabaseKind GetDatabaseKind(const std::string& reference);
// Connection string for the data layer; for Access it carries the database password.
std::string GetConnectionString(const std::string& reference);
// Location part for table links; empty for ODBC and unknown kinds.
std::string GetLinkDataSource(const std::string& reference);

// The directory of an alias value as the host gives it whole ("/srv/evidor" of
// "/srv/evidor;PostgreSQL;host=gis"): the text before the first ";", trimmed.
std::string AliasValueDirectory(const std::string& value);
// The database reference the alias "Evidor" carries after its directory when the
// workspace keeps its inventories on a server ("PostgreSQL;host=gis dbname=evidor");
// empty when they are files.
std::string GetInventoryServerReference();
// Connection string of the inventory the viewer names by its file (directory + base
// name + ".mdb"): that file's, or, when the alias "Evidor" names a server, the schema
// named like the file's base name on that server.
std::string GetInventoryConnectionString(const std::string& db_file);

// The password every inventory database is opened with. A setting: the value
// "DatabasePassword" of "<product key>\Evidor" (user's branch, then the machine's),
// "ledgerbinder" when neither holds it.
inline constexpr const char* kPasswordKey = "\\Software\\MERSONA\\TERVAN\\7.0\\Evidor";
inline constexpr const char* kPasswordValue = "DatabasePassword";
inline constexpr const char* kDefaultDatabasePassword = "ledgerbinder";
std::string GetDatabasePassword();

struct TTableReference {
  std::string DatabaseRef;
  std::string TableName;
};
// Splits what the host's file dialog returns for a table: "Alias:/…/Table" (the
// alias's database reference) or "Table;kind;location". A table on a PostgreSQL server
// may name its schema: "Obce.Objekty;PostgreSQL;host=gis", and through an alias that
// names a server "Evidor:/Obce/Objekty" gives the table "Obce.Objekty".
TTableReference SplitTableReference(const std::string& text);

// Appends the name of every table of the catalogue, in its order, to `list`.
void ListCatalogTables(data::Catalog& catalog, std::vector<std::string>& list);

}  // namespace evidor
