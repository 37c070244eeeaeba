#pragma once
// Internals shared by the connection and the dataset code.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/data.h"
#include "platform/data/jet_sql.h"
#include "platform/data/pg_session.h"

namespace evidor::data {

// Collations registered on every engine handle: Czech order for sorting text columns,
// and Jet's text comparison (ignoring letter case) for filters.
inline constexpr std::string_view kCzechCollation = "CZECH";
inline constexpr std::string_view kJetTextCollation = "JETTEXT";
// How long a locked database is waited for before the user is told.
inline constexpr int kBusyTimeoutMs = 5000;

// Raises the Czech error for an engine result code. `what` says what was being done.
[[noreturn]] void ThrowEngineError(sqlite3* db, int rc, std::string_view what);

struct ColumnInfo {
  std::string name;
  std::string declared;
  int pk = 0;  // position in the primary key from 1; 0 when not part of it
  FieldType kind = ftUnknown;  // from the declared type
  int size = 0;                // n of a text column's declared "(n)"
  int number = 0;              // the server's column number (attnum)
};

struct TableInfo {
  bool exists = false;
  std::string name;  // as declared
  unsigned oid = 0;  // the server's table id
  std::vector<ColumnInfo> columns;
  int pk_count = 0;
  const ColumnInfo* Find(std::string_view column) const;
  // The column is the table's rowid key (a single INTEGER PRIMARY KEY).
  bool IsRowidKey(std::string_view column) const;
};

// A table linked into a server inventory: where its rows come from (server_links.h).
struct ServerLinkDef {
  std::string provider;
  std::string datasource;
  std::string remote;
};

struct Translation {
  std::string sql;  // in the engine's dialect, Czech collation on text sort terms
  sql::Analysis analysis;
};

struct Connection::Impl {
  std::string connection_string;
  std::string path;
  bool read_only = false;
  bool wal = false;  // write-ahead log: readers of other handles never block a write
  sqlite3* main = nullptr;
  std::vector<sqlite3*> pool;  // idle handles for datasets
  std::vector<Dataset::Impl*> datasets;
  std::unordered_map<std::string, Translation> translations;
  std::unordered_map<std::string, TableInfo> tables;  // by lower-case name

  // The server engine: set when the inventory is a schema on a PostgreSQL server.
  // `server` posts records and runs commands; datasets read through sessions of their
  // own, kept in `server_pool` between uses.
  std::unique_ptr<pg::Session> server;
  std::string conninfo;
  std::string schema;
  std::vector<std::unique_ptr<pg::Session>> server_pool;
  bool server_schema_loaded = false;
  std::unordered_map<std::string, std::string> server_names;  // folded -> schema's spelling
  std::unordered_map<unsigned, std::string> server_table_by_oid;  // -> folded table name
  std::unordered_set<std::string> server_booleans;  // folded names of yes/no columns
  std::unordered_set<std::string> server_not_null;  // folded names NOT NULL wherever they occur
  bool server_links_loaded = false;
  std::unordered_map<std::string, ServerLinkDef> server_links;  // folded table name -> link

  bool IsServer() const { return server != nullptr; }
  std::unique_ptr<pg::Session> AcquireServer();
  void ReleaseServer(std::unique_ptr<pg::Session> session);
  void LoadServerSchema();
  const TableInfo* ServerTableByOid(unsigned oid);

  sqlite3* Acquire();
  void Release(sqlite3* db);
  const TableInfo& Table(std::string_view name);
  const Translation& Translate(std::string_view jet_sql);
  void ForgetSchema();
};

// Opens and configures one engine handle (functions, collations, busy wait).
sqlite3* OpenEngineHandle(const std::string& path, bool read_only);
void CloseEngineHandle(sqlite3* db);

// The connection closes its datasets before it closes, and detaches those that
// outlive it.
void CloseDatasetForConnection(Dataset::Impl* dataset);
void DetachDataset(Dataset::Impl* dataset);
// Without the write-ahead log an open cursor of one dataset would lock out the writes of
// the others: their runs are stopped (and resumed later) before a write.
void ParkDatasetsForWrite(Connection::Impl& connection, Dataset::Impl* except);

// Names compare as the module compares them: ignoring letter case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace evidor::data
