#pragma once
// The catalogue of an inventory: its tables, and tables linked in from other databases
// (another inventory, a dBase file, an Excel workbook, a table of a PostgreSQL server or
// of an ODBC driver). A linked table keeps its link
// properties in the inventory itself, so it survives closing and reopening; it reads
// through every connection like a table of the file, and edits reach the source where
// the source's format can be written.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/data.h"

struct sqlite3;

namespace evidor::data {

// Provider properties of a linked table.
inline constexpr const char* kPropCreateLink = "Jet OLEDB:Create Link";
inline constexpr const char* kPropRemoteTableName = "Jet OLEDB:Remote Table Name";
inline constexpr const char* kPropLinkDatasource = "Jet OLEDB:Link Datasource";
inline constexpr const char* kPropLinkProviderString = "Jet OLEDB:Link Provider String";

// A table about to be appended to a catalogue: its name and provider properties.
class CatalogTable {
 public:
  std::string Name;
  void SetProperty(const std::string& name, const std::string& value);
  void SetProperty(const std::string& name, bool value);
  // Empty when not set.
  std::string Property(const std::string& name) const;
  // In the order they were set.
  const std::vector<std::pair<std::string, std::string>>& Properties() const {
    return properties_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> properties_;
};

class Catalog {
 public:
  Catalog();
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Opens the inventory named by the connection string (as Connection::Open does).
  void SetActiveConnection(const std::string& connection_string);
  // Tables of the inventory, linked ones included, in creation order.
  int TableCount();
  std::string TableName(int index);
  // Removes a table; for a linked table only the link goes, the source stays.
  void DeleteTable(const std::string& name);
  // Appends a linked table ("Create Link" true) named `table.Name`. The source is read
  // first: a missing source, an unknown table or a format this platform cannot read
  // (Paradox) is refused with a Czech message and the inventory stays as it was.
  void Append(const CatalogTable& table);
  // The link would show a table of this very inventory on its server (reached directly
  // or through ODBC, however the connection is spelled). Always false for a file.
  bool LinksToItself(const CatalogTable& table);
  // Reads the source a link would show and raises what Append would raise for it;
  // nothing of the inventory is touched.
  static void VerifyLink(const CatalogTable& table);

 private:
  Connection& Active();
  std::unique_ptr<Connection> connection_;
  std::vector<std::string> names_;
  bool names_valid_ = false;
};

// Makes linked tables readable on an engine handle (every handle of the layer has it).
void RegisterLinkModule(sqlite3* db);

}  // namespace evidor::data
