#pragma once
// The state of a dataset, shared by the code of both engines: the statement and its
// fields, the run that streams its records, and the record buffer for edits. The file
// engine reads through an engine statement per dataset; the server engine through a
// cursor on a session of its own. Internal to the dataset layer.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "platform/data/data_internal.h"
#include "platform/data/filter.h"
#include "platform/data/jet_types.h"
#include "platform/data/pg_session.h"
#include "platform/text/text.h"

namespace evidor::data {

// What a user is told when optimistic locking refuses a write (both engines).
inline constexpr const char* kEditConflictMessage =
    "Záznam mezitím změnil nebo smazal jiný uživatel, změny nebyly uloženy. "
    "Zobrazte záznam znovu a úpravu zopakujte.";
inline constexpr const char* kDeleteConflictMessage =
    "Záznam mezitím změnil nebo smazal jiný uživatel, nebyl proto smazán. "
    "Zobrazte záznam znovu.";

// A value of the current record, read without copying from the engine.
struct Cell {
  int kind = SQLITE_NULL;
  std::int64_t i = 0;
  double d = 0;
  const char* p = nullptr;
  int n = 0;
  std::string_view text() const { return {p ? p : "", static_cast<std::size_t>(n)}; }
};

struct FieldInfo {
  std::string name;
  FieldType type = ftUnknown;
  int size = 0;
  std::string table;   // real table of the column, empty for expressions
  std::string origin;  // column in that table
  bool writable = false;
  bool text_affinity = false;  // declared so that the engine stores every value as text
  bool value_typed = false;  // no declared type: typed from the first record's value
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
};

inline Value ColumnValue(sqlite3_stmt* st, int i) {
  Value v;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      v.kind = Value::Integer;
      v.i = sqlite3_column_int64(st, i);
      break;
    case SQLITE_FLOAT:
      v.kind = Value::Real;
      v.d = sqlite3_column_double(st, i);
      break;
    case SQLITE_TEXT:
      v.kind = Value::Text;
      v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                 static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      break;
    case SQLITE_BLOB: {
      v.kind = Value::Blob;
      const char* b = static_cast<const char*>(sqlite3_column_blob(st, i));
      v.s.assign(b ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      break;
    }
    default:
      break;
  }
  return v;
}

inline void BindValue(sqlite3_stmt* st, int index, const Value& v) {
  switch (v.kind) {
    case Value::Integer:
      sqlite3_bind_int64(st, index, v.i);
      break;
    case Value::Real:
      sqlite3_bind_double(st, index, v.d);
      break;
    case Value::Text:
      sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Blob:
      sqlite3_bind_blob(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_null(st, index);
      break;
  }
}

inline std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

struct Dataset::Impl {
  enum Source { None, Statement, Buffer };

  Dataset* self = nullptr;
  Connection* connection = nullptr;
  sqlite3* db = nullptr;
  std::string command_text;
  std::string filter;
  bool filtered = false;
  bool active = false;
  DataSetState state = dsInactive;

  // The statement and its fields.
  Translation tr;
  sqlite3_stmt* base = nullptr;
  std::vector<FieldInfo> infos;
  std::vector<std::unique_ptr<Field>> fields;
  std::vector<std::string> wrapped_names;
  bool types_settled = false;
  std::string edit_table;
  // The statement reads its table's rowid as a last, hidden column: records are then
  // found again exactly, also when the statement shows only some of the columns.
  bool has_rowid = false;

  // The run of the statement.
  bool need_run = false;
  sqlite3_stmt* exec = nullptr;  // base, or the filtered wrapper
  sqlite3_stmt* wrapper = nullptr;
  std::string wrapper_sql;
  std::string exec_sql;
  std::vector<Value> binds;
  Source source = None;
  std::int64_t consumed = 0;  // records stepped, the current one included
  bool clean = true;          // the run started at the first record
  bool parked = false;        // the run was stopped for a write; `skip` resumes it
  std::int64_t skip = 0;
  bool current_counted = true;  // the current record is one of `consumed`
  std::int64_t record_count = -1;

  // The record buffer: the current record after a write, or the one being edited.
  std::vector<Value> row;
  std::int64_t row_rowid = 0;
  std::vector<Value> orig;
  std::int64_t orig_rowid = 0;
  std::int64_t prev_rowid = 0;
  std::vector<char> assigned;
  Source prev_source = None;
  std::vector<Value> prev_row;
  bool prev_counted = true;

  // The server engine: the dataset's own session, on which its statement runs as a
  // cursor read in batches; the current record is a row of the current batch.
  bool server = false;
  std::unique_ptr<pg::Session> session;
  pg::Result batch;
  int batch_row = 0;
  bool cursor_open = false;
  bool cursor_more = false;  // the last batch was full: more rows may follow
  std::vector<int> cell_kinds;  // per column: how its text is read (pg::CellKindForOid)
  mutable std::vector<std::string> blobs;  // bytea values of the current row, decoded

  ~Impl() { Finalize(); }

  void Finalize() {
    if (server) CloseCursor();
    if (wrapper) sqlite3_finalize(wrapper);
    if (base) sqlite3_finalize(base);
    wrapper = base = exec = nullptr;
    wrapper_sql.clear();
  }

  void CheckActive() const {
    if (!active) throw DataError("Datová sada není otevřena.");
  }

  // ---- reading ----

  Cell CellAt(int i) const {
    Cell c;
    if (source == Statement && server) {
      c = ServerCell(i);
    } else if (source == Statement) {
      c.kind = sqlite3_column_type(exec, i);
      switch (c.kind) {
        case SQLITE_INTEGER:
          c.i = sqlite3_column_int64(exec, i);
          break;
        case SQLITE_FLOAT:
          c.d = sqlite3_column_double(exec, i);
          break;
        case SQLITE_TEXT:
          c.p = reinterpret_cast<const char*>(sqlite3_column_text(exec, i));
          c.n = sqlite3_column_bytes(exec, i);
          break;
        case SQLITE_BLOB:
          c.p = static_cast<const char*>(sqlite3_column_blob(exec, i));
          c.n = sqlite3_column_bytes(exec, i);
          break;
        default:
          break;
      }
    } else if (source == Buffer) {
      const Value& v = row[static_cast<std::size_t>(i)];
      c.kind = v.kind;
      c.i = v.i;
      c.d = v.d;
      c.p = v.s.data();
      c.n = static_cast<int>(v.s.size());
    }
    return c;
  }

  Cell Read(int i) {
    CheckActive();
    if (need_run) Run(0);
    return CellAt(i);
  }

  std::vector<Value> SnapshotStatement() const {
    std::vector<Value> v(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (server) {
        Cell c = ServerCell(static_cast<int>(i));
        v[i].kind = static_cast<Value::Kind>(c.kind);
        v[i].i = c.i;
        v[i].d = c.d;
        if (c.kind == SQLITE_TEXT || c.kind == SQLITE_BLOB) v[i].s.assign(c.text());
      } else {
        v[i] = ColumnValue(exec, static_cast<int>(i));
      }
    }
    return v;
  }

  std::int64_t CurrentRowid() const {
    if (source == Statement && has_rowid && server) return ServerRowid();
    if (source == Statement && has_rowid)
      return sqlite3_column_int64(exec, static_cast<int>(infos.size()));
    if (source == Buffer) return row_rowid;
    return 0;
  }

  std::vector<Value> CurrentValues() const {
    if (source == Statement) return SnapshotStatement();
    if (source == Buffer) return row;
    return std::vector<Value>(infos.size());
  }

  // ---- preparing ----

  [[noreturn]] void StatementError(int rc) const {
    ThrowEngineError(db, rc, "Dotaz nelze provést (" + command_text + ")");
  }

  void Prepare() {
    Connection::Impl& ci = connection->impl();
    tr = ci.Translate(command_text);
    std::vector<FieldInfo> next = server ? ServerDescribe() : FileDescribe();
    FinishPrepare(std::move(next));
  }

  // ---- server engine (pg_dataset.cpp) ----
  std::vector<FieldInfo> ServerDescribe();
  Cell ServerCell(int i) const;
  std::int64_t ServerRowid() const;
  void ServerRun(std::int64_t skip_records, const CompiledFilter* filter);
  void ServerStep();
  std::int64_t ServerCount();
  // Writes the record buffer (update or insert) and gives the stored record.
  void ServerPost(std::vector<Value>& stored, std::int64_t& rowid);
  void ServerDelete(const std::vector<Value>& values, std::int64_t rowid);
  void CloseCursor() noexcept;
  // Ends the cursor and its transaction; the rows fetched stay readable.
  void EndCursorTransaction() noexcept;
  void FetchBatch();

  // Column facts of the statement on the file engine.
  std::vector<FieldInfo> FileDescribe() {
    Connection::Impl& ci = connection->impl();
    const sql::Analysis& a = tr.analysis;
    bool single = a.is_select && a.tables.size() == 1 && !a.has_join && !a.has_subquery_source;
    has_rowid = false;
    if (single && a.plain_rows) {
      const sql::TableRef& ref = a.tables[0];
      std::string with = tr.sql.substr(0, a.from_begin) + ", [" +
                         (ref.alias.empty() ? ref.table : ref.alias) + "]._rowid_ " +
                         tr.sql.substr(a.from_begin);
      if (sqlite3_prepare_v2(db, with.c_str(), static_cast<int>(with.size()), &base, nullptr) ==
              SQLITE_OK &&
          base) {
        has_rowid = true;
        tr.sql = std::move(with);
      } else if (base) {
        sqlite3_finalize(base);
        base = nullptr;
      }
    }
    if (!has_rowid) {
      int rc = sqlite3_prepare_v2(db, tr.sql.c_str(), static_cast<int>(tr.sql.size()), &base,
                                  nullptr);
      if (rc != SQLITE_OK) StatementError(rc);
    }
    if (!base) throw DataError("Dotaz je prázdný.");
    int n = sqlite3_column_count(base) - (has_rowid ? 1 : 0);
    if (n <= 0) throw DataError("Příkaz nevrací žádné záznamy (" + command_text + ").");

    std::vector<FieldInfo> next(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      FieldInfo& f = next[static_cast<std::size_t>(i)];
      f.name = sqlite3_column_name(base, i);
      const char* decl = sqlite3_column_decltype(base, i);
      const char* table = sqlite3_column_table_name(base, i);
      const char* origin = sqlite3_column_origin_name(base, i);
      bool rowid_key = false;
      if (table && origin) {
        f.table = table;
        f.origin = origin;
        rowid_key = ci.Table(table).IsRowidKey(origin);
      }
      f.type = decl ? FieldTypeForDeclared(decl, rowid_key) : (rowid_key ? ftAutoInc : ftUnknown);
      f.value_typed = f.type == ftUnknown;
      f.size = decl ? DeclaredSize(decl) : 0;
      std::string d = decl ? text::Upper(decl) : std::string();
      f.text_affinity = d.find("INT") == std::string::npos &&
                        (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
                         d.find("TEXT") != std::string::npos);
      SetRange(f, d);
    }
    return next;
  }

  // Column limits of the whole-number kinds; `declared` tells a byte column.
  static void SetRange(FieldInfo& f, std::string_view declared) {
    switch (f.type) {
      case ftSmallint:
        f.min = -32768;
        f.max = 32767;
        break;
      case ftWord:
        f.min = 0;
        f.max = (declared.find("TINYINT") != std::string::npos ||
                 declared.find("BYTE") != std::string::npos)
                    ? 255
                    : 65535;
        break;
      case ftInteger:
      case ftAutoInc:
        f.min = std::numeric_limits<std::int32_t>::min();
        f.max = std::numeric_limits<std::int32_t>::max();
        break;
      default:
        break;
    }
  }

  void FinishPrepare(std::vector<FieldInfo> next) {
    const sql::Analysis& a = tr.analysis;
    bool single = a.is_select && a.tables.size() == 1 && !a.has_join && !a.has_subquery_source;
    NameDuplicates(next);

    // Records can be changed when the statement reads one table.
    edit_table.clear();
    for (FieldInfo& f : next) {
      f.writable = single && !f.table.empty() && SameName(f.table, a.tables[0].table);
      if (f.writable && edit_table.empty()) edit_table = f.table;
    }

    bool same = fields.size() == next.size();
    for (std::size_t i = 0; same && i < next.size(); ++i) {
      same = fields[i]->name_ == next[i].name &&
             (next[i].value_typed || fields[i]->type_ == next[i].type);
    }
    infos = std::move(next);
    if (!same) {
      fields.clear();
      for (std::size_t i = 0; i < infos.size(); ++i) {
        fields.push_back(std::unique_ptr<Field>(new Field(self, static_cast<int>(i),
                                                          infos[i].name, infos[i].type,
                                                          infos[i].size)));
      }
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
      fields[i]->type_ = infos[i].type;
      fields[i]->raw_text_ = infos[i].text_affinity && IsTextKind(infos[i].type);
      // The server's text of a text column, and of a whole number, is what the user reads.
      if (server) {
        int cell = cell_kinds[i];
        fields[i]->raw_text_ = (cell == Value::Text && IsTextKind(infos[i].type)) ||
                               (cell == Value::Integer && IsWholeNumberKind(infos[i].type));
      }
    }
    types_settled = false;
    wrapped_names.clear();
  }

  // Columns that share a name (ignoring case) are named "alias.column", as Jet names them;
  // the alias is the one the FROM clause gives the column's table.
  void NameDuplicates(std::vector<FieldInfo>& f) const {
    const std::vector<sql::TableRef>& refs = tr.analysis.tables;
    std::vector<int> group(f.size(), 0);
    std::vector<std::pair<std::string, int>> groups;  // table -> current group
    std::string prev_table;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i].table.empty()) {
        prev_table.clear();
        continue;
      }
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const auto& p) { return SameName(p.first, f[i].table); });
      bool same_table = !prev_table.empty() && SameName(prev_table, f[i].table);
      bool repeated = same_table && std::any_of(seen.begin(), seen.end(), [&](const auto& s) {
                        return SameName(s, f[i].origin);
                      });
      if (g == groups.end()) {
        groups.emplace_back(f[i].table, 0);
        g = groups.end() - 1;
        seen.clear();
      } else if (!same_table || repeated) {
        ++g->second;
        seen.clear();
      }
      seen.push_back(f[i].origin);
      prev_table = f[i].table;
      group[i] = g->second;
    }
    std::vector<std::string> renamed(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i].table.empty()) continue;
      int count = 0;
      for (std::size_t j = 0; j < f.size(); ++j) {
        if (SameName(f[j].name, f[i].name)) ++count;
      }
      if (count < 2) continue;
      std::string alias;
      int k = 0;
      for (const sql::TableRef& r : refs) {
        if (!SameName(r.table, f[i].table)) continue;
        if (k++ == group[i]) {
          alias = r.alias.empty() ? r.table : r.alias;
          break;
        }
      }
      if (alias.empty()) alias = f[i].table;
      renamed[i] = alias + "." + f[i].name;
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (!renamed[i].empty()) f[i].name = std::move(renamed[i]);
    }
  }

  // Fields without a declared type (aggregates, expressions) take their type from the
  // first record's value.
  void SettleTypes() {
    if (types_settled) return;
    types_settled = true;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      FieldInfo& f = infos[i];
      if (!f.value_typed) continue;
      int kind = source == Statement ? sqlite3_column_type(exec, static_cast<int>(i)) : SQLITE_NULL;
      switch (kind) {
        case SQLITE_INTEGER:
          f.type = ftInteger;
          break;
        case SQLITE_FLOAT:
          f.type = ftFloat;
          break;
        case SQLITE_TEXT:
          f.type = ftString;
          break;
        case SQLITE_BLOB:
          f.type = ftBlob;
          break;
        default: {
          std::string lower = text::Lower(f.name);
          if (lower.rfind("count(", 0) == 0) f.type = ftInteger;
          else if (lower.rfind("sum(", 0) == 0 || lower.rfind("avg(", 0) == 0) f.type = ftFloat;
          else f.type = ftString;
        }
      }
      fields[i]->type_ = f.type;
    }
  }

  int FindIndex(std::string_view name) const {
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (infos[i].name == name) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (SameName(infos[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  // ---- running ----

  const std::vector<std::string>& WrappedNames() {
    if (wrapped_names.empty()) {
      std::string q = "select * from (" + tr.sql + ")";
      sqlite3_stmt* st = nullptr;
      int rc = sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
      if (rc != SQLITE_OK) StatementError(rc);
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        wrapped_names.emplace_back(sqlite3_column_name(st, i));
      sqlite3_finalize(st);
    }
    return wrapped_names;
  }

  CompiledFilter CompileCurrentFilter() {
    auto lookup = [this](std::string_view name) -> std::optional<FilterField> {
      int i = FindIndex(name);
      if (i < 0) return std::nullopt;
      FilterField f;
      f.index = i;
      f.type = infos[static_cast<std::size_t>(i)].type;
      // The server's wrapper names its columns itself (see ServerRun).
      f.column = server ? "c" + std::to_string(i + 1)
                        : WrappedNames().at(static_cast<std::size_t>(i));
      return f;
    };
    if (server) return CompileFilter(filter, lookup, pg::kCzechCollation, FilterDialect::Server);
    return CompileFilter(filter, lookup, kJetTextCollation);
  }

  bool FilterOn() const { return filtered && !Trimmed(filter).empty(); }

  // The statement of the current run for counting its records: the base statement's
  // ORDER BY goes (alone, or inside the filter's wrapper), so nothing is sorted.
  std::string CountedSql() const {
    std::string unordered = sql::WithoutOrderBy(tr.sql);
    std::size_t at = exec_sql.find(tr.sql);
    if (unordered.size() == tr.sql.size() || at == std::string::npos) return exec_sql;
    return exec_sql.substr(0, at) + unordered + exec_sql.substr(at + tr.sql.size());
  }

  // Runs the statement and stops on record number `skip_records` (from 0).
  void Run(std::int64_t skip_records) {
    if (server) {
      need_run = true;
      source = None;
      std::optional<CompiledFilter> cf;
      if (FilterOn()) cf = CompileCurrentFilter();
      ServerRun(skip_records, cf ? &*cf : nullptr);
      SettleTypes();
      return;
    }
    if (exec) sqlite3_reset(exec);
    need_run = true;
    source = None;
    if (FilterOn()) {
      CompiledFilter cf = CompileCurrentFilter();
      std::string q = "select * from (" + tr.sql + ") where " + cf.condition;
      if (!wrapper || q != wrapper_sql) {
        if (wrapper) sqlite3_finalize(wrapper);
        wrapper = nullptr;
        wrapper_sql.clear();
        int rc = sqlite3_prepare_v2(db, q.c_str(), static_cast<int>(q.size()), &wrapper, nullptr);
        if (rc != SQLITE_OK) StatementError(rc);
        wrapper_sql = q;
      } else {
        sqlite3_reset(wrapper);
        sqlite3_clear_bindings(wrapper);
      }
      for (std::size_t k = 0; k < cf.values.size(); ++k)
        BindValue(wrapper, static_cast<int>(k + 1), cf.values[k]);
      exec = wrapper;
      exec_sql = q;
      binds = std::move(cf.values);
    } else {
      exec = base;
      exec_sql = tr.sql;
      binds.clear();
    }
    StartRun(skip_records);
    for (std::int64_t k = 0; k <= skip_records; ++k) {
      int rc = sqlite3_step(exec);
      if (rc == SQLITE_ROW) {
        ++consumed;
        continue;
      }
      if (rc == SQLITE_DONE) {
        if (clean) record_count = consumed;
        sqlite3_reset(exec);
        SettleTypes();
        return;
      }
      sqlite3_reset(exec);
      need_run = true;
      StatementError(rc);
    }
    source = Statement;
    SettleTypes();
  }

  // The bookkeeping of a new run that is to stop on record number `skip_records`.
  void StartRun(std::int64_t skip_records) {
    need_run = false;
    parked = false;
    consumed = 0;
    clean = skip_records == 0;
    current_counted = true;
    record_count = -1;
  }

  // Stops the run before this dataset writes: the engine then starts the write on the
  // newest state of the file. The current record stays readable from the buffer. (A
  // server cursor holds nothing a write waits for and keeps running.)
  void Park() {
    if (server || parked || need_run || !exec) return;
    if (source == Statement) {
      row = SnapshotStatement();
      row_rowid = CurrentRowid();
      source = Buffer;
    }
    if (prev_source == Statement) {
      if (state == dsInsert) {
        prev_row = SnapshotStatement();
        prev_rowid = has_rowid ? sqlite3_column_int64(exec, static_cast<int>(infos.size())) : 0;
      }
      prev_source = Buffer;
    }
    skip = consumed;
    sqlite3_reset(exec);
    parked = true;
  }

  void Step() {
    if (server) {
      ServerStep();
      return;
    }
    int rc = sqlite3_step(exec);
    if (rc == SQLITE_ROW) {
      ++consumed;
      current_counted = true;
      source = Statement;
    } else if (rc == SQLITE_DONE) {
      source = None;
      if (clean) record_count = consumed;
      sqlite3_reset(exec);
    } else {
      sqlite3_reset(exec);
      source = None;
      StatementError(rc);
    }
  }

  void CheckBrowseMode() {
    if (state == dsEdit || state == dsInsert) {
      if (Modified()) {
        self->Post();
      } else {
        self->Cancel();
      }
    }
  }

  bool Modified() const {
    return std::any_of(assigned.begin(), assigned.end(), [](char c) { return c != 0; });
  }

  // ---- writing ----

  void CheckEditable() const {
    if (edit_table.empty())
      throw DataError("Záznamy tohoto dotazu nelze měnit: dotaz nečte jedinou tabulku (" +
                      command_text + ").");
  }

  class Transaction {
   public:
    explicit Transaction(sqlite3* db) : db_(db) {
      int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) ThrowEngineError(db_, rc, "Záznam nelze uložit");
      open_ = true;
    }
    void Commit() {
      int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) ThrowEngineError(db_, rc, "Záznam nelze uložit");
      open_ = false;
    }
    ~Transaction() {
      if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

   private:
    sqlite3* db_;
    bool open_ = false;
  };

  sqlite3_stmt* PrepareWrite(const std::string& q, std::string_view what) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, q.c_str(), static_cast<int>(q.size()), &st, nullptr);
    if (rc != SQLITE_OK) ThrowEngineError(db, rc, what);
    return st;
  }

  struct Stmt {
    sqlite3_stmt* st;
    ~Stmt() { sqlite3_finalize(st); }
  };

  // The rowid of the stored record whose columns still hold `values`; nothing when
  // another user changed or deleted it.
  std::optional<std::int64_t> Locate(const std::vector<Value>& values, std::int64_t rowid,
                                     std::string_view what) {
    std::string q = "select _rowid_ from " + sql::QuoteName(edit_table) + " where ";
    std::vector<const Value*> args;
    Value key = Value::MakeInteger(rowid);
    if (has_rowid) {
      q += "_rowid_=?1";
      args.push_back(&key);
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i].writable) continue;
      if (!args.empty()) q += " and ";
      q += sql::QuoteName(infos[i].origin) + " IS ?" + std::to_string(args.size() + 1);
      args.push_back(&values[i]);
    }
    q += " limit 1";
    Stmt s{PrepareWrite(q, what)};
    for (std::size_t k = 0; k < args.size(); ++k) BindValue(s.st, static_cast<int>(k + 1), *args[k]);
    int rc = sqlite3_step(s.st);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s.st, 0);
    if (rc == SQLITE_DONE) return std::nullopt;
    ThrowEngineError(db, rc, what);
  }

  std::vector<Value> ReRead(std::int64_t rowid, std::string_view what) {
    std::vector<Value> out = row;
    std::string q = "select ";
    std::vector<std::size_t> idx;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i].writable) continue;
      if (!idx.empty()) q += ",";
      q += sql::QuoteName(infos[i].origin);
      idx.push_back(i);
    }
    q += " from " + sql::QuoteName(edit_table) + " where _rowid_=?1";
    Stmt s{PrepareWrite(q, what)};
    sqlite3_bind_int64(s.st, 1, rowid);
    int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW) ThrowEngineError(db, rc == SQLITE_DONE ? SQLITE_ERROR : rc, what);
    for (std::size_t k = 0; k < idx.size(); ++k) out[idx[k]] = ColumnValue(s.st, static_cast<int>(k));
    return out;
  }

  void Assign(int i, Value v) {
    CheckActive();
    if (state != dsEdit && state != dsInsert)
      throw DataError("Pole " + infos[static_cast<std::size_t>(i)].name +
                      " nelze měnit: záznam není otevřen k úpravám.");
    row[static_cast<std::size_t>(i)] = std::move(v);
    assigned[static_cast<std::size_t>(i)] = 1;
  }
};

}  // namespace evidor::data
