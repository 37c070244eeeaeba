#pragma once
// Linked tables that live on database servers: a table of a PostgreSQL database (an
// inventory of a team, or any table of the server) and a table reached through an ODBC
// driver. Both read through the same LinkSource as the file sources.
//
// The remote name may carry the schema before a dot ("Obce.Objekty": the table Objekty
// of the inventory Obce); without one the server's default schema is meant. Neither
// Jet's table names nor inventory names hold a dot, so the split is unambiguous.
#include <memory>
#include <string>

#include "platform/data/link_source.h"

namespace evidor::data {

struct RemoteTableName {
  std::string schema;  // empty: the server's default
  std::string table;
};
RemoteTableName SplitRemoteTableName(const std::string& remote);

// The libpq connection string without its password (key=value and URI forms): what a
// link may keep and a message may show. Text libpq cannot read comes back unchanged
// when it holds no "password", as "(?)" otherwise.
std::string ConnInfoWithoutPassword(const std::string& conninfo);
// An ODBC connect string without its PWD= and PASSWORD= parts.
std::string OdbcWithoutPassword(const std::string& connect);

// A table of a PostgreSQL database reached with the libpq connection string, read
// through a cursor in batches. A record is numbered by its single whole-number key, or
// by its row address when the table has none.
std::unique_ptr<LinkSource> OpenServerLinkSource(const std::string& conninfo,
                                                 const std::string& remote);
// Whether the database that `connect` reaches through ODBC is a PostgreSQL server with
// the session `pid` (started with the server at `started`) on the database `database`:
// a link to it would be a link to that session's own database. False for any other
// database or driver, and when nothing answers.
bool OdbcReachesServerSession(const std::string& connect, const std::string& pid,
                              const std::string& started, const std::string& database);
// A table reached through unixODBC with a connect string ("DSN=…" or
// "DRIVER=…;SERVER=…;PORT=…;DATABASE=…"); read only.
std::unique_ptr<LinkSource> OpenOdbcLinkSource(const std::string& connect,
                                               const std::string& remote);

}  // namespace evidor::data
