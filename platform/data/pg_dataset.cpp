// The server engine's part of a dataset: the statement runs as a cursor on the dataset's
// own session and is read in batches, so a list of any length streams and other
// datasets of the connection write meanwhile; records are written through the
// connection's session, each post or delete one statement that finds the record by its
// row address and the values it was read with (optimistic locking), so a record another
// user changed or deleted meanwhile is refused as on a file.
#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>

#include "platform/data/dataset_impl.h"
#include "platform/data/server_links.h"

namespace evidor::data {

namespace {

constexpr const char* kCursor = "evidor_rows";
constexpr int kFirstBatch = 100;   // a detail page needs one record: answer it quickly
constexpr int kLaterBatch = 2000;  // long lists: few round trips

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A cell of a result read by its column's type.
Cell ReadCell(pg_result* r, int row, int col, int kind, std::string& blob) {
  Cell c;
  if (PQgetisnull(r, row, col)) return c;
  const char* p = PQgetvalue(r, row, col);
  int n = PQgetlength(r, row, col);
  switch (kind) {
    case Value::Integer:
      c.kind = SQLITE_INTEGER;
      std::from_chars(p, p + n, c.i);
      break;
    case Value::Real:
      c.kind = SQLITE_FLOAT;
      c.d = std::strtod(p, nullptr);
      break;
    case 6:  // boolean
      c.kind = SQLITE_INTEGER;
      c.i = n > 0 && p[0] == 't';
      break;
    case Value::Blob: {
      std::size_t len = 0;
      unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
      blob.assign(b ? reinterpret_cast<const char*>(b) : "", b ? len : 0);
      PQfreemem(b);
      c.kind = SQLITE_BLOB;
      c.p = blob.data();
      c.n = static_cast<int>(blob.size());
      break;
    }
    default:
      c.kind = SQLITE_TEXT;
      c.p = p;
      c.n = n;
      break;
  }
  return c;
}

Value ToValue(const Cell& c) {
  Value v;
  v.kind = static_cast<Value::Kind>(c.kind);
  v.i = c.i;
  v.d = c.d;
  if (c.kind == SQLITE_TEXT || c.kind == SQLITE_BLOB) v.s.assign(c.text());
  return v;
}

}  // namespace

std::vector<FieldInfo> Dataset::Impl::ServerDescribe() {
  Connection::Impl& ci = connection->impl();
  const sql::Analysis& a = tr.analysis;
  const std::string what = "Dotaz nelze provést (" + command_text + ")";
  bool single = a.is_select && a.tables.size() == 1 && !a.has_join && !a.has_subquery_source;
  has_rowid = false;
  pg::Result desc;
  if (single && a.plain_rows) {
    // The row address rides along as a last, hidden column: records are then found
    // again exactly, also when the statement shows only some of the columns.
    const sql::TableRef& ref = a.tables[0];
    std::string qualifier =
        ref.alias.empty() ? pg::QuoteIdent(ref.table) : pg::QuoteIdent(LowerAscii(ref.alias));
    std::string with = tr.sql.substr(0, a.from_begin) + ", " + qualifier + ".ctid " +
                       tr.sql.substr(a.from_begin);
    try {
      desc = session->Describe(with, what);
      has_rowid = true;
      tr.sql = std::move(with);
    } catch (const DataError&) {
      if (!session->Healthy()) throw;
    }
  }
  if (!has_rowid) desc = session->Describe(tr.sql, what);
  int n = desc.Columns() - (has_rowid ? 1 : 0);
  if (n <= 0) throw DataError("Příkaz nevrací žádné záznamy (" + command_text + ").");
  cell_kinds.assign(static_cast<std::size_t>(desc.Columns()), Value::Text);
  blobs.assign(static_cast<std::size_t>(n), std::string());
  std::vector<FieldInfo> next(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    FieldInfo& f = next[static_cast<std::size_t>(i)];
    f.name = PQfname(desc.get(), i);
    Oid type = PQftype(desc.get(), i);
    cell_kinds[static_cast<std::size_t>(i)] = pg::CellKindForOid(type);
    Oid table = PQftable(desc.get(), i);
    int number = PQftablecol(desc.get(), i);
    if (table != InvalidOid && number > 0) {
      if (const TableInfo* info = ci.ServerTableByOid(table)) {
        for (const ColumnInfo& c : info->columns) {
          if (c.number != number) continue;
          f.table = info->name;
          f.origin = c.name;
          f.type = c.kind;
          f.size = c.size;
          break;
        }
      }
    }
    if (f.table.empty()) f.type = pg::FieldTypeForOid(type);
    SetRange(f, "");
  }
  return next;
}

Cell Dataset::Impl::ServerCell(int i) const {
  return ReadCell(batch.get(), batch_row, i, cell_kinds[static_cast<std::size_t>(i)],
                  blobs[static_cast<std::size_t>(i)]);
}

std::int64_t Dataset::Impl::ServerRowid() const {
  return pg::RowAddress(batch.Text(batch_row, static_cast<int>(infos.size())));
}

void Dataset::Impl::CloseCursor() noexcept {
  EndCursorTransaction();
  batch = pg::Result();
  batch_row = -1;
}

void Dataset::Impl::EndCursorTransaction() noexcept {
  if (cursor_open && session) {
    try {
      if (session->Healthy())
        session->Exec(std::string("close ") + kCursor + "; commit", "");
    } catch (...) {
      try {
        if (session->Healthy()) session->Exec("rollback", "");
      } catch (...) {
      }
    }
  }
  cursor_open = false;
  cursor_more = false;
}

void Dataset::Impl::FetchBatch() {
  int n = consumed == 0 ? kFirstBatch : kLaterBatch;
  batch = session->Exec("fetch " + std::to_string(n) + " from " + kCursor,
                        "Dotaz nelze provést (" + command_text + ")");
  batch_row = -1;
  cursor_more = batch.Rows() == n;
  // The last rows are in hand: the server's transaction ends now, not when the
  // dataset moves past them (a detail page may stay on its record for long).
  if (!cursor_more) EndCursorTransaction();
}

void Dataset::Impl::ServerRun(std::int64_t skip_records, const CompiledFilter* filter) {
  CloseCursor();
  const std::string what = "Dotaz nelze provést (" + command_text + ")";
  if (filter) {
    // The wrapper names the columns c1, c2, …: names a join repeats stay apart.
    std::string names;
    std::size_t count = infos.size() + (has_rowid ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i)
      names += (i ? ",\"c" : "\"c") + std::to_string(i + 1) + "\"";
    exec_sql = "select * from (" + tr.sql + ") as evidor_filtered(" + names + ") where " +
               filter->condition;
    binds = filter->values;
  } else {
    exec_sql = tr.sql;
    binds.clear();
  }
  std::vector<pg::Param> params;
  for (const Value& v : binds) params.push_back(pg::ToParam(v));
  // Linked tables are copied afresh from their sources before a statement reads them.
  RefreshServerLinks(connection->impl(), exec_sql);
  StartRun(skip_records);
  auto advance = [this] {
    if (++batch_row < batch.Rows()) return true;
    if (!cursor_more) return false;
    FetchBatch();
    return ++batch_row < batch.Rows();
  };
  try {
    session->Exec("begin", what);
    cursor_open = true;
    session->Exec(std::string("declare ") + kCursor + " no scroll cursor for " + exec_sql, params,
                  what);
    FetchBatch();
    for (std::int64_t k = 0; k <= skip_records; ++k) {
      if (advance()) {
        ++consumed;
        continue;
      }
      if (clean) record_count = consumed;
      CloseCursor();
      return;
    }
  } catch (...) {
    CloseCursor();
    need_run = true;
    throw;
  }
  source = Statement;
}

void Dataset::Impl::ServerStep() {
  bool more = false;
  try {
    if (++batch_row < batch.Rows()) {
      more = true;
    } else if (cursor_more) {
      FetchBatch();
      more = ++batch_row < batch.Rows();
    }
  } catch (...) {
    CloseCursor();
    source = None;
    throw;
  }
  if (more) {
    ++consumed;
    current_counted = true;
    source = Statement;
  } else {
    source = None;
    if (clean) record_count = consumed;
    CloseCursor();
  }
}

std::int64_t Dataset::Impl::ServerCount() {
  std::vector<pg::Param> params;
  for (const Value& v : binds) params.push_back(pg::ToParam(v));
  pg::Result r = session->Exec("select count(*) from (" + CountedSql() + ") as evidor_counted",
                               params, "Dotaz nelze provést (" + command_text + ")");
  std::int64_t n = 0;
  std::string_view t = r.Text(0, 0);
  std::from_chars(t.data(), t.data() + t.size(), n);
  return n;
}

namespace {

// Parameters of one statement: each value bound, never spliced into the text.
struct Binder {
  std::vector<pg::Param> params;
  std::string operator()(const Value& v) {
    params.push_back(pg::ToParam(v));
    return "$" + std::to_string(params.size());
  }
};

}  // namespace

// The condition that finds the stored record still holding `values`: its row address
// (when the statement read it) and every column the dataset can write.
static std::string LocateCondition(const Dataset::Impl& d, const std::vector<Value>& values,
                                   std::int64_t rowid, Binder& bind) {
  std::string where;
  if (d.has_rowid) where = "ctid=" + bind(Value::MakeText(pg::RowAddressText(rowid))) + "::tid";
  for (std::size_t i = 0; i < d.infos.size(); ++i) {
    if (!d.infos[i].writable) continue;
    if (!where.empty()) where += " and ";
    where += pg::QuoteIdent(d.infos[i].origin) + " is not distinct from " + bind(values[i]);
  }
  return where.empty() ? "true" : where;
}

void Dataset::Impl::ServerPost(std::vector<Value>& stored, std::int64_t& rowid) {
  if (const ServerLinkDef* link = FindServerLink(connection->impl(), edit_table)) {
    ServerLinkPost(*this, *link, stored);
    rowid = 0;
    return;
  }
  pg::Session& s = *connection->impl().server;
  const char* what = "Záznam nelze uložit";
  const std::string table = pg::QuoteIdent(edit_table);
  std::string returning = " returning ctid";
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (!infos[i].writable) continue;
    returning += "," + pg::QuoteIdent(infos[i].origin);
    shown.push_back(i);
  }
  Binder bind;
  std::string q;
  if (state == dsEdit) {
    std::string sets;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i].writable || !assigned[i]) continue;
      if (!sets.empty()) sets += ",";
      sets += pg::QuoteIdent(infos[i].origin) + "=" + bind(row[i]);
    }
    std::string find = "select ctid from " + table + " where " +
                       LocateCondition(*this, orig, orig_rowid, bind) + " limit 1 for update";
    q = sets.empty() ? "select ctid" + returning.substr(std::string(" returning ctid").size()) +
                           " from " + table + " where ctid=(" + find + ")"
                     : "update " + table + " set " + sets + " where ctid=(" + find + ")" +
                           returning;
  } else {
    std::string cols, marks;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i].writable || !assigned[i]) continue;
      if (!cols.empty()) {
        cols += ",";
        marks += ",";
      }
      cols += pg::QuoteIdent(infos[i].origin);
      marks += bind(row[i]);
    }
    q = "insert into " + table +
        (cols.empty() ? " default values" : " (" + cols + ") values (" + marks + ")") + returning;
  }
  // One statement: the server runs it as one transaction, whole or not at all.
  pg::Result r = s.Exec(q, bind.params, what);
  if (r.Rows() == 0) throw ConflictError(kEditConflictMessage);
  rowid = pg::RowAddress(r.Text(0, 0));
  stored = row;
  std::string blob;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    int col = static_cast<int>(k + 1);
    Cell c = ReadCell(r.get(), 0, col, pg::CellKindForOid(PQftype(r.get(), col)), blob);
    stored[shown[k]] = ToValue(c);
  }
}

void Dataset::Impl::ServerDelete(const std::vector<Value>& values, std::int64_t rowid) {
  if (const ServerLinkDef* link = FindServerLink(connection->impl(), edit_table)) {
    ServerLinkDelete(*this, *link, values);
    return;
  }
  pg::Session& s = *connection->impl().server;
  const std::string table = pg::QuoteIdent(edit_table);
  Binder bind;
  std::string q = "delete from " + table + " where ctid=(select ctid from " + table + " where " +
                  LocateCondition(*this, values, rowid, bind) + " limit 1 for update)";
  pg::Result r = s.Exec(q, bind.params, "Záznam nelze smazat");
  if (r.Affected() == 0) throw ConflictError(kDeleteConflictMessage);
}

}  // namespace evidor::data
