/*
 * Keeps tables of a server inventory that mirror an outside link source. The link is stored in the
 * table's comment as four lines: a marker, then three percent-encoded fields. LoadLinks reads
 * these comments into the connection's server_links map, keyed by folded table name. Before a
 * statement runs, RefreshServerLinks renews each linked table it names: the source goes into a
 * temporary table, which is compared with the copy, and the copy's rows are replaced only when the
 * two differ. Posts and deletes on a linked dataset bypass the copy: they reopen the source, find
 * the record whose values match what the dataset read, and write there.
 */
#include "platform/data/server_links.h"

#include <charconv>
#include <cmath>

#include "platform/data/link_remote.h"
#include "platform/data/link_source.h"

namespace evidor::data {

namespace {

// First line of every link comment: ParseServerLinkComment rejects any comment whose first line
// differs, and LoadLinks' query already filters on this prefix with like.
constexpr std::string_view kCommentMark = "evidor-link";

// A field of the comment: "%", CR and LF as %XX, so the three fields stay on their lines.
std::string EncodeField(const std::string& s) {
  // Only the three characters are escaped, as uppercase two-digit hex, so "a%b" becomes "a%25b"
  // and a newline becomes "%0A"; every other byte passes unchanged and DecodeField reverses it.
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '\n' || c == '\r') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeField(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the "%"; a "%" in the last two positions is kept
    // literally.
    if (s[i] == '%' && i + 2 < s.size()) {
      int v = 0;
      auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      // The escape is taken only when both characters parsed, so "%4g" stops at "g" and stays as
      // written.
      if (r.ptr == s.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A text literal of the server (standard conforming strings: only the quote doubles).
std::string Literal(const std::string& s) {
  // A NUL byte cannot go into a server text literal, so it is refused with DataError rather than
  // being cut off.
  if (s.find('\0') != std::string::npos) throw DataError("Text obsahuje neplatný znak.");
  std::string out = "'";
  for (char c : s) {
    out += c;
    // No other character is escaped, so "it's" becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string Qualified(const Connection::Impl& c, const std::string& table) {
  // Schema and table are quoted as identifiers separately, so their case and any dots or spaces
  // survive.
  return pg::QuoteIdent(c.schema) + "." + pg::QuoteIdent(table);
}

// A source's value in the server's text form for a column of this kind.
std::optional<std::string> ServerText(const LinkCell& cell, FieldType kind) {
  char buf[40];
  // The switch is on the source cell's kind; the column's kind only picks the form the text takes.
  switch (cell.kind) {
    case LinkCell::Null: return std::nullopt;
    case LinkCell::Integer:
      // A nonzero integer on a boolean column is "true".
      if (kind == ftBoolean) return std::string(cell.i ? "true" : "false");
      // An integer on a date column is passed to text::DateTime as a number and written in ISO
      // form, as a float is below.
      if (IsDateKind(kind)) return text::DateTime(static_cast<double>(cell.i)).ToIso();
      return std::to_string(cell.i);
    case LinkCell::Float: {
      if (kind == ftBoolean) return std::string(cell.d != 0 ? "true" : "false");
      if (IsDateKind(kind)) return text::DateTime(cell.d).ToIso();
      // Floats on whole-number columns are rounded half away from zero: 2.5 gives "3", -2.5 gives
      // "-3".
      if (IsWholeNumberKind(kind)) return std::to_string(std::llround(cell.d));
      // to_chars writes the shortest text that reads back as the same double; 40 characters hold
      // any double.
      auto r = std::to_chars(buf, buf + sizeof buf, cell.d);
      return std::string(buf, r.ptr);
    }
    case LinkCell::Text:
      // Binary columns get the server's hex form: bytes 0x0A 0xFF become "\x0aff".
      if (IsBinaryKind(kind)) {
        static const char* hex = "0123456789abcdef";
        std::string out = "\\x";
        for (unsigned char b : cell.s) {
          out += hex[b >> 4];
          out += hex[b & 15];
        }
        return out;
      }
      if (kind == ftBoolean) {
        std::string t = text::FoldCase(cell.s);
        // After folding case, only "0", "false", "f", "no", "n" and the empty text are false;
        // anything else, such as "yes" or "x", is true.
        bool off = t == "0" || t == "false" || t == "f" || t == "no" || t == "n" || t.empty();
        return std::string(off ? "false" : "true");
      }
      // Other kinds pass the text unchanged for the server to parse.
      return cell.s;
  }
  return std::nullopt;
}

// Positions in the source of the columns `names` (-1: the source has no such column).
std::vector<int> SourcePositions(const LinkSource& source, const std::vector<std::string>& names) {
  // Empty names never match, so they stay -1; DatasetPositions relies on this to leave
  // non-writable fields out. The first source column that matches by SameName wins.
  std::vector<int> at(names.size(), -1);
  const auto& cols = source.Columns();
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (!names[i].empty() && SameName(cols[k].name, names[i])) {
        at[i] = static_cast<int>(k);
        break;
      }
  return at;
}

std::unique_ptr<LinkSource> OpenSource(const ServerLinkDef& link) {
  return OpenLinkSource(link.provider, link.datasource, link.remote);
}

// The schema is loaded on each call, but links are read from the server only while
// server_links_loaded is false. The query takes ordinary tables of the connection's schema whose
// own comment (objsubid 0) starts with the marker. Comments that fail to parse are skipped, and
// keys are folded so lookups ignore case.
void LoadLinks(Connection::Impl& c) {
  c.LoadServerSchema();
  if (c.server_links_loaded) return;
  c.server_links.clear();
  pg::Result r = c.server->Exec(
      "select c.relname, d.description from pg_class c "
      "join pg_namespace n on n.oid = c.relnamespace "
      "join pg_description d on d.objoid = c.oid and d.classoid = 'pg_class'::regclass "
      "and d.objsubid = 0 "
      "where n.nspname = $1 and c.relkind = 'r' and d.description like 'evidor-link%'",
      {pg::Param{c.schema, false}}, "Propojené tabulky evidence nelze načíst");
  for (int i = 0; i < r.Rows(); ++i) {
    if (auto link = ParseServerLinkComment(r.Text(i, 1)))
      c.server_links.emplace(text::FoldCase(r.Text(i, 0)), std::move(*link));
  }
  c.server_links_loaded = true;
}

// Runs `body` in a transaction of the connection's session: committed, or rolled back
// and the error passed on.
template <typename Body>
void InTransaction(pg::Session& s, const char* what, Body body) {
  // The body runs between begin and commit. On any exception, a rollback is tried only while the
  // session is still healthy, and its own failure is swallowed so the body's exception is the one
  // rethrown.
  s.Exec("begin", what);
  try {
    body();
    s.Exec("commit", what);
  } catch (...) {
    try {
      if (s.Healthy()) s.Exec("rollback", "");
    } catch (...) {
    }
    throw;
  }
}

// Streams the source's rows into `target` (columns in the order of `info`).
void CopyRows(pg::Session& s, const std::string& target, const TableInfo& info,
              const LinkSource& source, const std::vector<LinkRow>& rows, const char* what) {
  std::vector<std::string> names;
  for (const ColumnInfo& col : info.columns) names.push_back(col.name);
  // Target columns are found in the source by name; a column the source lacks, or a row shorter
  // than the column's position, is sent as null.
  std::vector<int> at = SourcePositions(source, names);
  std::size_t next = 0;
  // CopyIn calls the lambda once per row. It appends one value per column of `info` and returns
  // false once `next` passes the last row.
  s.CopyIn("copy " + target + " from stdin",
           [&](std::vector<std::optional<std::string>>& out) {
             if (next >= rows.size()) return false;
             const LinkRow& row = rows[next++];
             for (std::size_t j = 0; j < info.columns.size(); ++j) {
               int k = at[j];
               out.push_back(k < 0 || static_cast<std::size_t>(k) >= row.cells.size()
                                 ? std::nullopt
                                 : ServerText(row.cells[static_cast<std::size_t>(k)],
                                              info.columns[j].kind));
             }
             return true;
           },
           what);
}

// The source is read in full before the transaction opens, so a source that cannot be read leaves
// the copy untouched.
void Renew(Connection::Impl& c, const TableInfo& info, const ServerLinkDef& link) {
  std::unique_ptr<LinkSource> source = OpenSource(link);
  std::vector<LinkRow> rows = source->ReadAll();
  const char* what = "Propojenou tabulku nelze načíst";
  const std::string table = Qualified(c, info.name);
  // The temporary table is named by the table's oid, so each linked table has its own. It is
  // created once per session and emptied at every commit by "on commit delete rows".
  const std::string load = "pg_temp." + pg::QuoteIdent("evidor_link_" + std::to_string(info.oid));
  pg::Session& s = *c.server;
  InTransaction(s, what, [&] {
    s.Exec("create temp table if not exists " + load + " (like " + table +
               ") on commit delete rows",
           what);
    CopyRows(s, load, info, *source, rows, what);
    // Both directions use except all, so the tables are compared as multisets: source rows {a, a}
    // against copy {a} differ.
    pg::Result differs = s.Exec("select exists ((select * from " + table + " except all select * from " +
                                    load + ") union all (select * from " + load +
                                    " except all select * from " + table + "))",
                                what);
    // Returning here still commits, and the commit empties the temporary table.
    if (differs.Text(0, 0) != "t") return;
    // Two readers renewing at once take turns; each sees the other's rows when it
    // deletes, so the copy never holds a source's rows twice.
    s.Exec("lock table " + table + " in exclusive mode", what);
    // Delete and insert run in the same transaction, so other sessions see either the old copy or
    // the new one.
    s.Exec("delete from " + table, what);
    s.Exec("insert into " + table + " select * from " + load, what);
  });
}

// Whether a value read from the copy equals the source's value.
bool SameValue(const Value& v, const LinkCell& c, FieldType kind) {
  bool vnull = v.kind == Value::Null, cnull = c.kind == LinkCell::Null;
  if (vnull || cnull) return vnull && cnull;
  if (IsDateKind(kind)) {
    auto date = [](const Value& x) -> std::optional<text::DateTime> {
      if (x.kind == Value::Text) return text::DateTime::FromIso(x.s);
      if (x.kind == Value::Integer) return text::DateTime(static_cast<double>(x.i));
      if (x.kind == Value::Real) return text::DateTime(x.d);
      return std::nullopt;
    };
    Value cv;
    if (c.kind == LinkCell::Text) cv = Value::MakeText(c.s);
    else if (c.kind == LinkCell::Integer) cv = Value::MakeInteger(c.i);
    else {
      cv.kind = Value::Real;
      cv.d = c.d;
    }
    auto a = date(v), b = date(cv);
    return a && b && a->ToIso() == b->ToIso();
  }
  bool vnum = v.kind == Value::Integer || v.kind == Value::Real;
  bool cnum = c.kind == LinkCell::Integer || c.kind == LinkCell::Float;
  if (vnum && cnum) {
    double a = v.kind == Value::Integer ? static_cast<double>(v.i) : v.d;
    double b = c.kind == LinkCell::Integer ? static_cast<double>(c.i) : c.d;
    return a == b;
  }
  if (c.kind == LinkCell::Text && (v.kind == Value::Text || v.kind == Value::Blob)) return v.s == c.s;
  if (kind == ftBoolean && cnum != vnum) {
    auto truth = [](const std::string& t) { return !(t.empty() || t == "0" || t == "f" || t == "false"); };
    bool a = vnum ? (v.kind == Value::Integer ? v.i != 0 : v.d != 0) : truth(v.s);
    bool b = cnum ? (c.kind == LinkCell::Integer ? c.i != 0 : c.d != 0) : truth(c.s);
    return a == b;
  }
  return false;
}

// Integer and Real map to their cells, Blob goes to Text with the same bytes, and Null or any
// other kind gives a default-constructed LinkCell.
LinkCell CellOf(const Value& v) {
  LinkCell c;
  switch (v.kind) {
    case Value::Integer: c.kind = LinkCell::Integer; c.i = v.i; break;
    case Value::Real: c.kind = LinkCell::Float; c.d = v.d; break;
    case Value::Text:
    case Value::Blob: c.kind = LinkCell::Text; c.s = v.s; break;
    default: break;
  }
  return c;
}

Value ValueOf(const LinkCell& c) {
  Value v;
  switch (c.kind) {
    case LinkCell::Integer: v = Value::MakeInteger(c.i); break;
    case LinkCell::Float: v.kind = Value::Real; v.d = c.d; break;
    case LinkCell::Text: v = Value::MakeText(c.s); break;
    default: break;
  }
  return v;
}

// Only writable fields are looked up, by their origin column; the others get an empty name and so
// position -1, which FindRecord and ServerLinkPost skip.
std::vector<int> DatasetPositions(const Dataset::Impl& d, const LinkSource& source) {
  std::vector<std::string> names;
  for (const FieldInfo& f : d.infos) names.push_back(f.writable ? f.origin : std::string());
  return SourcePositions(source, names);
}

// The source's record that still holds the values the dataset read.
const LinkRow* FindRecord(const Dataset::Impl& d, const std::vector<int>& at,
                          const std::vector<Value>& values, const std::vector<LinkRow>& rows) {
  for (const LinkRow& row : rows) {
    bool same = true;
    for (std::size_t i = 0; i < d.infos.size() && same; ++i) {
      if (at[i] < 0 || static_cast<std::size_t>(at[i]) >= row.cells.size()) continue;
      same = SameValue(values[i], row.cells[static_cast<std::size_t>(at[i])], d.infos[i].type);
    }
    if (same) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<ServerLinkDef> ParseServerLinkComment(std::string_view comment) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The "<=" yields a last, possibly empty line after a trailing newline: "a\n" splits into "a"
  // and "".
  while (start <= comment.size()) {
    std::size_t end = comment.find('\n', start);
    if (end == std::string_view::npos) end = comment.size();
    lines.push_back(comment.substr(start, end - start));
    start = end + 1;
  }
  // Exactly four lines are accepted; the encoding keeps each field on one line, so a valid comment
  // never splits further.
  if (lines.size() != 4 || lines[0] != kCommentMark) return std::nullopt;
  return ServerLinkDef{DecodeField(lines[1]), DecodeField(lines[2]), DecodeField(lines[3])};
}

std::string ServerLinkComment(const ServerLinkDef& link) {
  return std::string(kCommentMark) + "\n" + EncodeField(link.provider) + "\n" +
         EncodeField(link.datasource) + "\n" + EncodeField(link.remote);
}

// Only server connections have links. The pointer points into c.server_links.
const ServerLinkDef* FindServerLink(Connection::Impl& c, std::string_view table) {
  if (!c.IsServer()) return nullptr;
  LoadLinks(c);
  auto it = c.server_links.find(text::FoldCase(table));
  return it == c.server_links.end() ? nullptr : &it->second;
}

// Columns are created from the source's declared types, and a declared type starting with
// "counter" in any case becomes ftAutoInc. Table, comment and rows go in one transaction, so a
// failure leaves no table. The schema cache is forgotten afterwards so the new table is seen.
void CreateServerLink(Connection::Impl& c, const std::string& name, const ServerLinkDef& link) {
  std::unique_ptr<LinkSource> source = OpenSource(link);
  std::vector<LinkRow> rows = source->ReadAll();
  const char* what = "Tabulku nelze propojit";
  const std::string table = Qualified(c, name);
  TableInfo info;
  std::string ddl = "create table " + table + " (";
  for (const LinkColumn& col : source->Columns()) {
    FieldType kind = FieldTypeForDeclared(col.declared);
    if (text::FoldCase(col.declared).rfind("counter", 0) == 0) kind = ftAutoInc;
    ColumnInfo ci;
    ci.name = col.name;
    ci.kind = kind;
    info.columns.push_back(ci);
    ddl += (info.columns.size() > 1 ? ", " : "") + pg::QuoteIdent(col.name) + " " +
           ServerTypeForKind(kind, DeclaredSize(col.declared));
  }
  ddl += ")";
  pg::Session& s = *c.server;
  InTransaction(s, what, [&] {
    s.Exec(ddl, what);
    s.Exec("comment on table " + table + " is " + Literal(ServerLinkComment(link)), what);
    CopyRows(s, table, info, *source, rows, what);
  });
  c.ForgetSchema();
}

void DropServerTable(Connection::Impl& c, const std::string& name) {
  c.LoadServerSchema();
  const TableInfo& info = c.Table(name);
  if (!info.exists) throw DataError("Tabulka " + name + " v databázi neexistuje");
  // The stored spelling of the name is used, so the quoted identifier matches the server's table
  // even when `name` differs in case. Dropping the table drops its comment with it; the source is
  // not touched.
  std::string spelled = info.name;
  c.server->Exec("drop table " + Qualified(c, spelled), "Tabulku " + name + " nelze odstranit");
  c.ForgetSchema();
}

void RefreshServerLinks(Connection::Impl& c, std::string_view engine_sql) {
  LoadLinks(c);
  if (c.server_links.empty()) return;
  // Copied: a renewal may reload the schema.
  std::vector<std::pair<std::string, ServerLinkDef>> links(c.server_links.begin(),
                                                           c.server_links.end());
  for (const auto& [key, link] : links) {
    const TableInfo& info = c.Table(key);
    // A linked table is renewed only when the statement text contains pg::QuoteIdent of its stored
    // name. Tables that no longer exist are skipped.
    if (!info.exists || engine_sql.find(pg::QuoteIdent(info.name)) == std::string_view::npos)
      continue;
    Renew(c, info, link);
  }
}

// For an edit, the record is found by the values first read (d.orig), its cells are copied, and
// only assigned fields that have a source column are overwritten before the update by rowid. For
// an insert, every source column starts from a default cell, then assigned fields are filled in.
// Afterwards the source is read again, and `stored` takes its values, such as a counter it
// assigned; fields without a source column keep d.row's values.
void ServerLinkPost(Dataset::Impl& d, const ServerLinkDef& link, std::vector<Value>& stored) {
  std::unique_ptr<LinkSource> source = OpenSource(link);
  std::vector<int> at = DatasetPositions(d, *source);
  std::vector<LinkRow> rows = source->ReadAll();
  std::int64_t rowid = 0;
  if (d.state == dsEdit) {
    const LinkRow* found = FindRecord(d, at, d.orig, rows);
    if (!found) throw ConflictError(kEditConflictMessage);
    std::vector<LinkCell> cells = found->cells;
    for (std::size_t i = 0; i < d.infos.size(); ++i)
      if (at[i] >= 0 && d.assigned[i]) cells[static_cast<std::size_t>(at[i])] = CellOf(d.row[i]);
    rowid = found->rowid;
    source->Update(rowid, cells);
  } else {
    std::vector<LinkCell> cells(source->Columns().size());
    for (std::size_t i = 0; i < d.infos.size(); ++i)
      if (at[i] >= 0 && d.assigned[i]) cells[static_cast<std::size_t>(at[i])] = CellOf(d.row[i]);
    rowid = source->Insert(cells);
  }
  // What the source holds now, its new number included.
  stored = d.row;
  for (const LinkRow& row : source->ReadAll()) {
    if (row.rowid != rowid) continue;
    for (std::size_t i = 0; i < d.infos.size(); ++i)
      if (at[i] >= 0 && static_cast<std::size_t>(at[i]) < row.cells.size())
        stored[i] = ValueOf(row.cells[static_cast<std::size_t>(at[i])]);
    break;
  }
}

void ServerLinkDelete(Dataset::Impl& d, const ServerLinkDef& link,
                      const std::vector<Value>& values) {
  std::unique_ptr<LinkSource> source = OpenSource(link);
  std::vector<int> at = DatasetPositions(d, *source);
  std::vector<LinkRow> rows = source->ReadAll();
  const LinkRow* found = FindRecord(d, at, values, rows);
  // No record still holding the read values means another user changed or removed it.
  if (!found) throw ConflictError(kDeleteConflictMessage);
  source->Remove(found->rowid);
}

namespace {

// This session as another session of the server sees it: its process, the server's start
// and the database.
pg::Result SessionIdentity(Connection::Impl& c) {
  // The process id, server start time and database name are returned as text in columns 0, 1 and
  // 2, which both callers read by position.
  return c.server->Exec(
      "select pg_backend_pid()::text, pg_postmaster_start_time()::text, current_database()",
      "Spojení se serverem nelze ověřit");
}

}  // namespace

// Only server and ODBC links can reach this inventory. An empty remote schema means "public", and
// it must equal the connection's schema exactly. For ODBC the connection text is the provider
// after its first five characters, or the data source when the provider is no longer than five.
bool LinkReachesInventory(Connection::Impl& c, const ServerLinkDef& link) {
  if (!c.IsServer()) return false;
  LinkKind kind = LinkKindOf(link.provider);
  if (kind != LinkKind::Server && kind != LinkKind::Odbc) return false;
  // Schema names are the server's own: they compare exactly.
  RemoteTableName name = SplitRemoteTableName(link.remote);
  if ((name.schema.empty() ? std::string("public") : name.schema) != c.schema) return false;
  if (kind == LinkKind::Server) return SameServerDatabase(c, link.datasource);
  pg::Result me = SessionIdentity(c);
  std::string connect = link.provider.size() > 5 ? link.provider.substr(5) : link.datasource;
  return OdbcReachesServerSession(connect, std::string(me.Text(0, 0)), std::string(me.Text(0, 1)),
                                  std::string(me.Text(0, 2)));
}

// Opens a second session on `conninfo` and asks whether it sees this session's process id in
// pg_stat_activity on the same database, with the same server start time. A process id alone could
// match on another server or after a restart.
bool SameServerDatabase(Connection::Impl& c, const std::string& conninfo) {
  if (!c.IsServer()) return false;
  pg::Result me = SessionIdentity(c);
  try {
    pg::Session other(conninfo, "public");
    pg::Result r = other.Exec(
        "select 1 from pg_stat_activity where pid = $1::int and datname = $3 "
        "and pg_postmaster_start_time()::text = $2 and current_database() = $3",
        {pg::Param{std::string(me.Text(0, 0)), false}, pg::Param{std::string(me.Text(0, 1)), false},
         pg::Param{std::string(me.Text(0, 2)), false}},
        "");
    return r.Rows() > 0;
  } catch (const Error&) {
    return false;  // a server that does not answer is not this one
  }
}

}  // namespace evidor::data
