#pragma once
// The import onto a PostgreSQL server: an inventory (a Jet file, converted first as the
// file import converts it, or an inventory file of this platform) becomes a schema of
// the server. The tables are written into a schema of their own that takes the
// inventory's name only when everything is there, so a failed import leaves nothing and
// an existing inventory untouched.
#include <string>

#include "tools/import/importer.h"

namespace evidor::import {

struct ServerImportOptions {
  // Source, force, code page, time limit and cancelling as for the file import; the
  // target is unused.
  ImportOptions file;
  // What follows "PostgreSQL;" in the target: a libpq connection string.
  std::string conninfo;
  // The schema; empty: the source's base name ("Obce" for "Obce.mdb" and "Obce.jet.mdb").
  std::string schema;
};

// "PostgreSQL;CONNINFO" (kind compared ignoring case): true, with the connection string.
bool IsServerTarget(const std::string& target, std::string* conninfo);

// Raises ImportError with a Czech message; then the server holds nothing new.
ImportResult ImportToServer(const ServerImportOptions& options, ImportProgress* progress);

// Copies every table of the open inventory file `from` into the open server inventory
// `to`: columns with their kinds, keys and indexes, rows. Used by ImportToServer.
void CopyInventoryToServer(data::Connection& from, data::Connection& to, ImportResult& result,
                           ImportProgress* progress, const std::function<bool()>& cancelled);

}  // namespace evidor::import
