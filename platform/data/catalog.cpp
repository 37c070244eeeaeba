/*
 * Lets the engine read and write tables linked from other sources, and keeps the catalogue of an
 * inventory on top of Connection. A virtual-table module is registered on every engine handle.
 * Connect unquotes the three link arguments, opens a LinkSource and declares its columns. Filter
 * starts either a one-record read or a full stream, Next, Column and Rowid serve the current
 * LinkRow, and Update passes inserts, updates and deletes on to the source. Catalog caches the
 * table names of its active connection and marks that cache stale after each change it makes.
 * Append checks the source before it writes anything, then stores the link on the server or as a
 * virtual table in the file.
 */
#include "platform/data/catalog.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/data/data_internal.h"
#include "platform/data/link_remote.h"
#include "platform/data/link_source.h"
#include "platform/data/server_links.h"

namespace evidor::data {

// ---- linked tables on the engine ------------------------------------------------------
//
// A linked table is a virtual table of the module "evidor_link" whose three arguments
// are the provider string, the data source and the remote table name. The engine keeps
// its definition in the inventory, so the link lives as long as the file does.
namespace {

// The same name is registered on each handle and written into each stored "create virtual table
// ... using" statement, so the two must agree for stored links to open.
constexpr const char* kModuleName = "evidor_link";

// Wraps text in single quotes and doubles each quote inside, so O'Neil becomes 'O''Neil'. Unquote
// undoes this when the engine hands the arguments back to Connect.
std::string SqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Module arguments reach Connect as raw text. They are trimmed of spaces, and a quoted argument
// loses its outer quotes and has each doubled quote collapsed: " 'O''Neil' " gives O'Neil. An
// unquoted argument comes back only trimmed, and a null argument gives an empty string.
std::string Unquote(const char* arg) {
  std::string s = arg ? arg : "";
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      out += s[i];
      // Skips the second quote of a doubled pair. The bound i + 1 < size keeps the closing quote
      // out of the result.
      if (s[i] == '\'' && s[i + 1] == '\'') ++i;
    }
    return out;
  }
  return s;
}

// base must stay the first member: the engine holds a pointer to base, and the callbacks cast it
// straight back to LinkVtab. The opened source lives as long as the engine keeps this table
// connected.
struct LinkVtab {
  sqlite3_vtab base{};
  std::string provider, datasource, remote;
  std::unique_ptr<LinkSource> source;
};

// base is first for the same cast. row holds the current row between Next and the Column and Rowid
// calls. eof starts true, so a cursor that was never filtered reports no rows.
struct LinkCursor {
  sqlite3_vtab_cursor base{};
  std::unique_ptr<LinkReader> reader;
  LinkRow row;
  bool eof = true;
};

// The engine frees zErrMsg with sqlite3_free, so any earlier message is freed before the new one
// is allocated with sqlite3_mprintf.
void SetError(sqlite3_vtab* vtab, const std::string& message) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// Serves both xCreate and xConnect. argv[0] to argv[2] are the module, database and table names,
// so the three link arguments start at argv[3] and fewer than six arguments are refused.
int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
  if (argc < 6) {
    *err = sqlite3_mprintf("%s", "Propojená tabulka nemá úplný popis zdroje");
    return SQLITE_ERROR;
  }
  // Until release below, the unique_ptr frees the half-built table on every error return. Only on
  // success does ownership pass to the engine, which gives it back through Disconnect.
  auto vt = std::make_unique<LinkVtab>();
  vt->provider = Unquote(argv[3]);
  vt->datasource = Unquote(argv[4]);
  vt->remote = Unquote(argv[5]);
  try {
    vt->source = OpenLinkSource(vt->provider, vt->datasource, vt->remote);
  } catch (const std::exception& e) {
    *err = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
  // The engine takes only the column list from this declaration; the name x is ignored.
  std::string decl = "create table x(";
  const auto& cols = vt->source->Columns();
  for (std::size_t i = 0; i < cols.size(); ++i) {
    // Double quotes inside a column name are doubled, so a name a"b is declared as "a""b".
    std::string quoted = "\"";
    for (char c : cols[i].name) {
      quoted += c;
      if (c == '"') quoted += '"';
    }
    // Each column keeps the type text the source declares: columns Nazev TEXT and Cena REAL give
    // create table x("Nazev" TEXT, "Cena" REAL).
    decl += (i ? ", " : "") + quoted + "\" " + cols[i].declared;
  }
  decl += ")";
  int rc = sqlite3_declare_vtab(db, decl.c_str());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("Sloupce propojené tabulky %s nelze převzít", vt->remote.c_str());
    return rc;
  }
  *out = &vt.release()->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<LinkVtab*>(vtab);
  return SQLITE_OK;
}

// iColumn -1 is the rowid. An equality on it is handed to Filter as argv[0] with idxNum 1, and
// omit stops the engine from testing it again. Cost 1 against 1e6 makes the engine choose that
// plan. Any other constraint is left to the engine, which tests it row by row over a full stream.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  // A record number asked for by the dataset's edits is found directly.
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->idxNum = 1;
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      return SQLITE_OK;
    }
  }
  info->idxNum = 0;
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

// The cursor belongs to the engine until CloseCursor deletes it.
int OpenCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = &(new LinkCursor)->base;
  return SQLITE_OK;
}

int CloseCursor(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<LinkCursor*>(cur);
  return SQLITE_OK;
}

// Can run more than once on one cursor. The old reader is released before a new one is opened. For
// idxNum 1 the single record read by rowid is wrapped by ReaderOver; otherwise the whole source is
// streamed. eof comes from the first Next, so an empty source or a missing record ends the scan at
// once.
int Filter(sqlite3_vtab_cursor* cur, int idx_num, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<LinkCursor*>(cur);
  auto* vt = reinterpret_cast<LinkVtab*>(cur->pVtab);
  try {
    c->reader.reset();
    c->reader = idx_num == 1 && argc == 1
                    ? ReaderOver(vt->source->ReadRecord(sqlite3_value_int64(argv[0])))
                    : vt->source->Stream();
    c->eof = !c->reader->Next(c->row);
  } catch (const std::exception& e) {
    // Exceptions must not cross into the C engine. Each callback turns them into SQLITE_ERROR and
    // puts the message on the table.
    c->eof = true;
    SetError(cur->pVtab, e.what());
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<LinkCursor*>(cur);
  try {
    // The reader is handed an emptied row to fill.
    c->row.cells.clear();
    c->eof = !c->reader->Next(c->row);
  } catch (const std::exception& e) {
    c->eof = true;
    SetError(cur->pVtab, e.what());
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<LinkCursor*>(cur)->eof; }

// An index beyond the row's cells, as in a short row, gives NULL instead of reading out of range.
// SQLITE_TRANSIENT makes the engine copy the text, because the next Next overwrites row.
int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<LinkCursor*>(cur);
  const LinkRow& row = c->row;
  if (i < 0 || static_cast<std::size_t>(i) >= row.cells.size()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  const LinkCell& cell = row.cells[static_cast<std::size_t>(i)];
  switch (cell.kind) {
    case LinkCell::Null: sqlite3_result_null(ctx); break;
    case LinkCell::Integer: sqlite3_result_int64(ctx, cell.i); break;
    case LinkCell::Float: sqlite3_result_double(ctx, cell.d); break;
    case LinkCell::Text:
      sqlite3_result_text(ctx, cell.s.data(), static_cast<int>(cell.s.size()), SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

// The record number of the current row. Update and BestIndex get this value back as the key of a
// single record.
int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  auto* c = reinterpret_cast<LinkCursor*>(cur);
  *out = c->row.rowid;
  return SQLITE_OK;
}

// Integers and floats keep their kind. NULL leaves the cell as constructed, and every other type
// is stored as the bytes of its text form. sqlite3_value_text is called before sqlite3_value_bytes
// so that the length is the length of that text.
LinkCell CellOf(sqlite3_value* v) {
  LinkCell c;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: c.kind = LinkCell::Integer; c.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: c.kind = LinkCell::Float; c.d = sqlite3_value_double(v); break;
    case SQLITE_NULL: break;
    default:
      c.kind = LinkCell::Text;
      c.s.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                 static_cast<std::size_t>(sqlite3_value_bytes(v)));
  }
  return c;
}

// Follows the engine's xUpdate convention. argc 1 deletes the rowid in argv[0]; otherwise argv[2]
// onward are the column values. A NULL argv[0] means insert, and the new rowid is returned through
// *rowid; otherwise it updates row argv[0], whose new rowid is argv[1]. Changing the record number
// is refused: "set rowid = 5 where rowid = 3" gives argv[0] 3 and argv[1] 5, which is an error.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  auto* vt = reinterpret_cast<LinkVtab*>(vtab);
  try {
    if (argc == 1) {
      vt->source->Remove(sqlite3_value_int64(argv[0]));
      return SQLITE_OK;
    }
    std::vector<LinkCell> cells;
    for (int i = 2; i < argc; ++i) cells.push_back(CellOf(argv[i]));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      *rowid = vt->source->Insert(cells);
    } else {
      if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1])) {
        SetError(vtab, "Číslo záznamu propojené tabulky nelze změnit");
        return SQLITE_ERROR;
      }
      vt->source->Update(sqlite3_value_int64(argv[0]), cells);
    }
  } catch (const std::exception& e) {
    SetError(vtab, e.what());
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

// Zero-filled, so every callback not set stays null. iVersion 1 makes the engine read only the
// first-version members. xCreate and xDestroy reuse Connect and Disconnect, so creating a link
// opens the source just as reconnecting does, and dropping it only lets go of the source.
sqlite3_module MakeModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 1;
  m.xCreate = Connect;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Disconnect;
  m.xOpen = OpenCursor;
  m.xClose = CloseCursor;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = Column;
  m.xRowid = Rowid;
  m.xUpdate = Update;
  return m;
}

// One module serves all handles. sqlite3_create_module_v2 keeps this pointer, which
// namespace-scope storage keeps valid for every handle.
const sqlite3_module kModule = MakeModule();

// The password of an Access provider string is not kept in the inventory: the sources
// this platform opens need none, and a link must not carry it in the clear.
std::string WithoutPassword(const std::string& provider) {
  // Splits at each ';' and drops a part whose upper-cased first nine characters start with PWD= or
  // are PASSWORD=. The other parts keep their order: "Provider=X;Pwd=abc;Mode=R" gives
  // "Provider=X;Mode=R".
  std::string out;
  std::size_t start = 0;
  // Using <= lets an empty last part through, so "A;" comes back as "A;".
  while (start <= provider.size()) {
    std::size_t end = provider.find(';', start);
    if (end == std::string::npos) end = provider.size();
    std::string part = provider.substr(start, end - start);
    std::string head = part.substr(0, 9);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head.rfind("PWD=", 0) != 0 && head != "PASSWORD=")
      out += (out.empty() && start == 0 ? "" : ";") + part;
    if (end == provider.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

void RegisterLinkModule(sqlite3* db) {
  // Configure calls this for each handle it sets up. Without the module, any statement touching a
  // linked table fails, because its module is unknown.
  sqlite3_create_module_v2(db, kModuleName, &kModule, nullptr, nullptr);
}

// ---- CatalogTable ---------------------------------------------------------------------

void CatalogTable::SetProperty(const std::string& name, const std::string& value) {
  // Names match case-insensitively, so setting "jet oledb:create link" replaces an earlier "Jet
  // OLEDB:Create Link" in place, keeping the first spelling and its position.
  for (auto& p : properties_) {
    if (SameName(p.first, name)) {
      p.second = value;
      return;
    }
  }
  properties_.emplace_back(name, value);
}

void CatalogTable::SetProperty(const std::string& name, bool value) {
  // A flag is stored as "true" or "false". Append accepts "true" in any case, "1" or "-1".
  SetProperty(name, std::string(value ? "true" : "false"));
}

std::string CatalogTable::Property(const std::string& name) const {
  // Returns the first match. An unset property and one set to empty both give an empty string.
  for (const auto& p : properties_)
    if (SameName(p.first, name)) return p.second;
  return {};
}

// ---- Catalog --------------------------------------------------------------------------

Catalog::Catalog() = default;
Catalog::~Catalog() = default;

void Catalog::SetActiveConnection(const std::string& connection_string) {
  // The new connection is opened before it replaces the old one, so if Open throws, the previous
  // connection and its name cache stay.
  auto c = std::make_unique<Connection>();
  c->Open(connection_string);
  connection_ = std::move(c);
  names_valid_ = false;
}

Connection& Catalog::Active() {
  if (!connection_ || !connection_->Connected())
    throw DataError("Katalog databáze nemá otevřené spojení");
  return *connection_;
}

// Names are loaded once and reused until a change made through this Catalog marks them stale.
// Tables added through other connections show up only after that.
int Catalog::TableCount() {
  if (!names_valid_) {
    names_ = Active().TableNames();
    names_valid_ = true;
  }
  return static_cast<int>(names_.size());
}

std::string Catalog::TableName(int index) {
  // TableCount runs first, so the index is checked against a current list.
  if (index < 0 || index >= TableCount())
    throw DataError("Tabulka číslo " + std::to_string(index) + " v katalogu není");
  return names_[static_cast<std::size_t>(index)];
}

void Catalog::DeleteTable(const std::string& name) {
  Connection& c = Active();
  // On a server the table names are marked stale before the drop, so they are reloaded even if
  // DropServerTable throws.
  if (c.IsServer()) {
    names_valid_ = false;
    DropServerTable(c.impl(), name);
    return;
  }
  std::string found;
  // Finds the stored spelling case-insensitively. If several names match, the last one wins.
  for (const std::string& n : c.TableNames())
    if (SameName(n, name)) found = n;
  if (found.empty()) throw DataError("Tabulka " + name + " v databázi neexistuje");
  std::string q = "drop table " + sql::QuoteName(found);
  char* err = nullptr;
  int rc = sqlite3_exec(c.Handle(), q.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  // The schema and name caches are dropped before any error is thrown, so a failed drop leaves
  // nothing stale. Dropping a linked table runs Disconnect as xDestroy, which only frees the table
  // object, so its source is untouched.
  c.impl().ForgetSchema();
  names_valid_ = false;
  if (rc != SQLITE_OK) ThrowEngineError(c.Handle(), rc, "Tabulku " + name + " nelze odstranit");
}

bool Catalog::LinksToItself(const CatalogTable& table) {
  Connection& c = Active();
  std::string remote = table.Property(kPropRemoteTableName);
  // A file connection gives false without looking at the link. The remote name defaults to the
  // table's own name.
  return c.IsServer() &&
         LinkReachesInventory(c.impl(), {table.Property(kPropLinkProviderString),
                                         table.Property(kPropLinkDatasource),
                                         remote.empty() ? table.Name : remote});
}

void Catalog::VerifyLink(const CatalogTable& table) {
  std::string remote = table.Property(kPropRemoteTableName);
  // Opens the source and discards it at once; any exception from OpenLinkSource reaches the
  // caller.
  OpenLinkSource(table.Property(kPropLinkProviderString), table.Property(kPropLinkDatasource),
                 remote.empty() ? table.Name : remote);
}

void Catalog::Append(const CatalogTable& table) {
  // Checks run in order: a name, the link flag, a name not taken in any letter case, then a
  // readable source. Only then is anything written.
  Connection& c = Active();
  if (table.Name.empty()) throw DataError("Tabulka nemá jméno");
  std::string link = table.Property(kPropCreateLink);
  if (!SameName(link, "true") && link != "1" && link != "-1")
    throw DataError("Tabulku " + table.Name + " lze do databáze přidat jen jako propojenou");
  for (const std::string& n : c.TableNames())
    if (SameName(n, table.Name)) throw DataError("Tabulka " + table.Name + " v databázi již existuje");
  std::string provider = table.Property(kPropLinkProviderString);
  std::string source = table.Property(kPropLinkDatasource);
  std::string remote = table.Property(kPropRemoteTableName);
  if (remote.empty()) remote = table.Name;
  // Read the source before anything is written: a failure leaves the inventory as it was.
  VerifyLink(table);
  // A link keeps no password: the server's is looked up where libpq looks (~/.pgpass).
  if (LinkKindOf(provider) == LinkKind::Server) source = ConnInfoWithoutPassword(source);
  // On a server the link is kept by CreateServerLink, again without the provider's password.
  if (c.IsServer()) {
    names_valid_ = false;
    CreateServerLink(c.impl(), table.Name, {WithoutPassword(provider), source, remote});
    return;
  }
  // A table Ceny with provider "Provider=X", source /d/c.dbf and no remote name gives: create
  // virtual table <quoted Ceny> using evidor_link('Provider=X', '/d/c.dbf', 'Ceny').
  std::string q = "create virtual table " + sql::QuoteName(table.Name) + " using " +
                  kModuleName + "(" + SqlLiteral(WithoutPassword(provider)) + ", " +
                  SqlLiteral(source) + ", " + SqlLiteral(remote) + ")";
  char* err = nullptr;
  int rc = sqlite3_exec(c.Handle(), q.c_str(), nullptr, nullptr, &err);
  // The message is copied before err is freed. The caches are dropped even when the statement
  // failed.
  std::string message = err ? err : "";
  sqlite3_free(err);
  c.impl().ForgetSchema();
  names_valid_ = false;
  if (rc != SQLITE_OK)
    throw DataError("Tabulku " + table.Name + " nelze propojit (" + message + ")");
}

}  // namespace evidor::data
