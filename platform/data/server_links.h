#pragma once
// Tables linked into an inventory on a PostgreSQL server. The server cannot read a
// file of the user's machine, so the program does it: the linked table is a table of
// the inventory's schema with the source's columns, its comment holding the link
// (provider, data source, remote name), and its rows a copy of the source's that every
// statement naming the table renews first (only when the source changed). Edits through
// the link go to the source itself, the record found by the values it was read with, as
// every edit is found; the copy follows at the next read.
// Internal to the dataset layer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_internal.h"
#include "platform/data/dataset_impl.h"

namespace evidor::data {

// The link kept in a linked table's comment; nullopt for a comment of anything else.
std::optional<ServerLinkDef> ParseServerLinkComment(std::string_view comment);
std::string ServerLinkComment(const ServerLinkDef& link);

// The link of a table of the connection's server inventory; nullptr for a table of its
// own.
const ServerLinkDef* FindServerLink(Connection::Impl& c, std::string_view table);

// Creates the linked table `name` in the server inventory, filled from the source; the
// source has been read before (Catalog::VerifyLink). All or nothing.
void CreateServerLink(Connection::Impl& c, const std::string& name, const ServerLinkDef& link);
// Removes a table of the server inventory (for a linked one only the link goes).
void DropServerTable(Connection::Impl& c, const std::string& name);

// Renews the copies of the linked tables that the statement (server dialect) names.
void RefreshServerLinks(Connection::Impl& c, std::string_view engine_sql);

// The dataset's post and delete when its table is a linked one.
void ServerLinkPost(Dataset::Impl& d, const ServerLinkDef& link, std::vector<Value>& stored);
void ServerLinkDelete(Dataset::Impl& d, const ServerLinkDef& link,
                      const std::vector<Value>& values);

// True when `conninfo` reaches the very database of the connection's server session
// (however its connection string is spelled).
bool SameServerDatabase(Connection::Impl& c, const std::string& conninfo);
// True when the link's source (a server table, directly or through ODBC) is the table
// `link.remote` of the connection's own server inventory.
bool LinkReachesInventory(Connection::Impl& c, const ServerLinkDef& link);

}  // namespace evidor::data
