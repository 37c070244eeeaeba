#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/data/data_internal.h"
#include "platform/data/filter.h"
#include "platform/data/jet_types.h"
#include "platform/text/regional.h"
#include "platform/text/text.h"

namespace evidor::data {

namespace {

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

Value ColumnValue(sqlite3_stmt* st, int i) {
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

void BindValue(sqlite3_stmt* st, int index, const Value& v) {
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

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string IntegerText(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Booleans as text: what Jet writes, what users type.
std::optional<bool> ParseBoolean(std::string_view s) {
  std::string u = text::Upper(Trimmed(s));
  if (u == "TRUE" || u == "ANO" || u == "A" || u == "T" || u == "YES" || u == "Y" ||
      u == "1" || u == "-1")
    return true;
  if (u == "FALSE" || u == "NE" || u == "N" || u == "F" || u == "NO" || u == "0") return false;
  return std::nullopt;
}

std::optional<text::DateTime> ParseStoredDate(std::string_view s) {
  if (auto d = text::DateTime::FromIso(s)) return d;
  if (auto d = text::ParseDateTime(s)) return d;
  if (auto d = text::ParseTime(s)) return d;
  return std::nullopt;
}

// Dates as the layer stores them, "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", read without
// the general parser (lists show thousands of them); anything else goes to FromIso.
std::optional<text::DateTime> StoredIso(std::string_view s) {
  auto digits = [&](std::size_t from, std::size_t count, int& out) {
    int x = 0;
    for (std::size_t k = from; k < from + count; ++k) {
      unsigned char ch = static_cast<unsigned char>(s[k]);
      if (ch < '0' || ch > '9') return false;
      x = x * 10 + (ch - '0');
    }
    out = x;
    return true;
  };
  text::DateParts p;
  if ((s.size() == 10 || s.size() == 19) && s[4] == '-' && s[7] == '-' &&
      digits(0, 4, p.year) && digits(5, 2, p.month) && digits(8, 2, p.day)) {
    if (s.size() == 10) return text::DateTime::FromParts(p);
    if (s[10] == ' ' && s[13] == ':' && s[16] == ':' && digits(11, 2, p.hour) &&
        digits(14, 2, p.minute) && digits(17, 2, p.second))
      return text::DateTime::FromParts(p);
  }
  return text::DateTime::FromIso(s);
}

std::string FormatDateByKind(text::DateTime d, FieldType type) {
  if (type == ftDate) return text::FormatDate(d);
  if (type == ftTime) return text::FormatTime(d);
  return text::FormatDateTime(d);
}

std::string StoredDate(text::DateTime d, FieldType type) {
  if (type == ftDate) return d.ToIsoDate();
  if (type == ftTime) return d.ToIso();
  return d.HasTime() ? d.ToIso() : d.ToIsoDate();
}

std::string CellText(const Cell& c, FieldType type) {
  switch (c.kind) {
    case SQLITE_INTEGER:
      if (type == ftBoolean) return c.i ? "True" : "False";
      if (IsDateKind(type)) return FormatDateByKind(text::DateTime(static_cast<double>(c.i)), type);
      return IntegerText(c.i);
    case SQLITE_FLOAT:
      if (type == ftBoolean) return c.d != 0 ? "True" : "False";
      if (IsDateKind(type)) return FormatDateByKind(text::DateTime(c.d), type);
      if (IsWholeNumberKind(type) && c.d == std::floor(c.d) && std::fabs(c.d) < 9e18)
        return IntegerText(static_cast<std::int64_t>(c.d));
      return text::FormatFloat(c.d);
    case SQLITE_TEXT:
      if (IsDateKind(type)) {
        if (auto d = StoredIso(c.text())) return FormatDateByKind(*d, type);
      } else if (type == ftBoolean) {
        if (auto b = ParseBoolean(c.text())) return *b ? "True" : "False";
      }
      return std::string(c.text());
    case SQLITE_BLOB:
      return std::string(c.text());
    default:
      return {};
  }
}

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// A long value is cut in a message, so that the message stays readable.
std::string Quoted(std::string_view v) {
  constexpr std::size_t kShown = 60;  // characters
  std::size_t chars = 0, end = 0;
  for (; end < v.size(); ++end) {
    if ((static_cast<unsigned char>(v[end]) & 0xC0) != 0x80 && chars++ == kShown) break;
  }
  return "'" + std::string(v.substr(0, end)) + (end < v.size() ? "…" : "") + "'";
}

}  // namespace

// ---- dataset state ------------------------------------------------------------------------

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

  ~Impl() { Finalize(); }

  void Finalize() {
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
    if (source == Statement) {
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
    for (std::size_t i = 0; i < infos.size(); ++i) v[i] = ColumnValue(exec, static_cast<int>(i));
    return v;
  }

  std::int64_t CurrentRowid() const {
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
      switch (f.type) {
        case ftSmallint:
          f.min = -32768;
          f.max = 32767;
          break;
        case ftWord:
          f.min = 0;
          f.max = (d.find("TINYINT") != std::string::npos || d.find("BYTE") != std::string::npos)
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
      const std::vector<std::string>& names = WrappedNames();
      FilterField f;
      f.index = i;
      f.type = infos[static_cast<std::size_t>(i)].type;
      f.column = names.at(static_cast<std::size_t>(i));
      return f;
    };
    return CompileFilter(filter, lookup, kJetTextCollation);
  }

  bool FilterOn() const { return filtered && !Trimmed(filter).empty(); }

  // Runs the statement and stops on record number `skip_records` (from 0).
  void Run(std::int64_t skip_records) {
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
    need_run = false;
    parked = false;
    consumed = 0;
    clean = skip_records == 0;
    current_counted = true;
    record_count = -1;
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

  // Stops the run before this dataset writes: the engine then starts the write on the
  // newest state of the file. The current record stays readable from the buffer.
  void Park() {
    if (parked || need_run || !exec) return;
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

void CloseDatasetForConnection(Dataset::Impl* d) {
  d->self->Close();
  CloseEngineHandle(d->db);
  d->db = nullptr;
}

void DetachDataset(Dataset::Impl* d) { d->connection = nullptr; }

void ParkDatasetsForWrite(Connection::Impl& connection, Dataset::Impl* except) {
  if (connection.wal) return;
  for (Dataset::Impl* d : connection.datasets) {
    if (d != except && d->active) d->Park();
  }
}

// ---- Dataset ------------------------------------------------------------------------------

Dataset::Dataset(Connection* connection) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  SetConnection(connection);
}

Dataset::~Dataset() {
  Close();
  impl_->Finalize();
  SetConnection(nullptr);
}

void Dataset::SetConnection(Connection* connection) {
  Impl& d = *impl_;
  if (connection == d.connection) return;
  Close();
  d.Finalize();
  if (d.connection) {
    auto& list = d.connection->impl().datasets;
    list.erase(std::remove(list.begin(), list.end(), &d), list.end());
    d.connection->impl().Release(d.db);
  } else {
    CloseEngineHandle(d.db);
  }
  d.db = nullptr;
  d.connection = connection;
  if (connection) connection->impl().datasets.push_back(&d);
}

Connection* Dataset::GetConnection() const { return impl_->connection; }

const std::string& Dataset::CommandText() const { return impl_->command_text; }

void Dataset::SetCommandText(std::string_view sql_text) {
  Close();
  impl_->command_text = std::string(sql_text);
}

void Dataset::Open() {
  Impl& d = *impl_;
  if (d.active) return;
  if (!d.connection || !d.connection->Connected())
    throw DataError("Datová sada nemá otevřené připojení k databázi.");
  if (!d.db) d.db = d.connection->impl().Acquire();
  try {
    d.Finalize();
    d.Prepare();
    d.active = true;
    d.state = dsBrowse;
    d.prev_source = Impl::None;
    d.Run(0);
  } catch (...) {
    d.active = false;
    d.state = dsInactive;
    d.source = Impl::None;
    d.Finalize();
    throw;
  }
}

void Dataset::Close() {
  Impl& d = *impl_;
  if (!d.active) return;
  d.Finalize();
  d.active = false;
  d.state = dsInactive;
  d.source = Impl::None;
  d.parked = false;
  d.need_run = false;
  d.assigned.clear();
  d.row.clear();
  d.orig.clear();
  d.prev_row.clear();
}

void Dataset::Reopen() {
  Close();
  Open();
}

bool Dataset::Active() const { return impl_->active; }
DataSetState Dataset::State() const { return impl_->state; }

void Dataset::First() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  if (!d.need_run && !d.parked && d.source == Impl::Statement && d.consumed == 1) return;
  d.Run(0);
}

void Dataset::Next() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  if (d.need_run) d.Run(0);
  if (d.parked) {
    d.Run(d.skip);
    d.clean = false;
    return;
  }
  if (d.source == Impl::None) return;
  d.Step();
}

bool Dataset::Eof() {
  Impl& d = *impl_;
  if (!d.active) return true;
  if (d.need_run) d.Run(0);
  return d.source == Impl::None;
}

bool Dataset::IsEmpty() {
  Impl& d = *impl_;
  if (!d.active) return true;
  if (d.need_run) d.Run(0);
  if (d.source != Impl::None) return false;
  if (!d.parked && d.clean && d.consumed == 0) return true;
  return RecordCount() == 0;
}

int Dataset::RecordCount() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.need_run) d.Run(0);
  if (d.record_count < 0) {
    std::string q = "select count(*) from (" + d.exec_sql + ")";
    Impl::Stmt s{nullptr};
    int rc = sqlite3_prepare_v2(d.db, q.c_str(), -1, &s.st, nullptr);
    if (rc != SQLITE_OK) d.StatementError(rc);
    for (std::size_t k = 0; k < d.binds.size(); ++k)
      BindValue(s.st, static_cast<int>(k + 1), d.binds[k]);
    rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW) d.StatementError(rc);
    d.record_count = sqlite3_column_int64(s.st, 0);
  }
  return static_cast<int>(std::min<std::int64_t>(d.record_count, std::numeric_limits<int>::max()));
}

int Dataset::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void NoSuchField(int index) {
  throw DataError("Pole číslo " + std::to_string(index) + " neexistuje.");
}
}  // namespace

Field& Dataset::Fields(int index) {
  const auto& f = impl_->fields;
  if (static_cast<std::size_t>(index) >= f.size()) [[unlikely]] NoSuchField(index);
  return *f[static_cast<std::size_t>(index)];
}

Field& Dataset::FieldByName(std::string_view name) {
  Field* f = FindField(name);
  if (!f) throw DataError("Pole " + std::string(name) + " nebylo nalezeno.");
  return *f;
}

Field* Dataset::FindField(std::string_view name) {
  int i = impl_->FindIndex(name);
  return i < 0 ? nullptr : impl_->fields[static_cast<std::size_t>(i)].get();
}

void Dataset::Append() {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckBrowseMode();
  d.CheckEditable();
  if (d.need_run) d.Run(0);
  d.prev_source = d.source;
  d.prev_row = d.source == Impl::Buffer ? d.row : std::vector<Value>();
  d.prev_rowid = d.source == Impl::Buffer ? d.row_rowid : 0;
  d.prev_counted = d.current_counted;
  d.row.assign(d.infos.size(), Value());
  d.row_rowid = 0;
  d.assigned.assign(d.infos.size(), 0);
  d.source = Impl::Buffer;
  d.state = dsInsert;
}

void Dataset::Edit() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == dsEdit || d.state == dsInsert) return;
  d.CheckEditable();
  if (d.need_run) d.Run(0);
  if (d.source == Impl::None) throw DataError("Není vybrán žádný záznam, který by bylo možné upravit.");
  d.orig = d.CurrentValues();
  d.orig_rowid = d.CurrentRowid();
  d.row = d.orig;
  d.row_rowid = d.orig_rowid;
  d.prev_source = d.source;
  d.assigned.assign(d.infos.size(), 0);
  d.source = Impl::Buffer;
  d.state = dsEdit;
}

void Dataset::Post() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state != dsEdit && d.state != dsInsert)
    throw DataError("Záznam není otevřen k úpravám, není co uložit.");
  if (d.state == dsEdit && !d.Modified()) {
    Cancel();
    return;
  }
  d.Park();
  ParkDatasetsForWrite(d.connection->impl(), &d);
  const char* what = "Záznam nelze uložit";
  std::vector<Value> stored;
  std::int64_t rowid = 0;
  {
    Impl::Transaction txn(d.db);
    if (d.state == dsEdit) {
      std::optional<std::int64_t> found = d.Locate(d.orig, d.orig_rowid, what);
      if (!found)
        throw ConflictError(
            "Záznam mezitím změnil nebo smazal jiný uživatel, změny nebyly uloženy. "
            "Zobrazte záznam znovu a úpravu zopakujte.");
      rowid = *found;
      std::string q = "update " + sql::QuoteName(d.edit_table) + " set ";
      std::vector<const Value*> args;
      for (std::size_t i = 0; i < d.infos.size(); ++i) {
        if (!d.infos[i].writable || !d.assigned[i]) continue;
        if (!args.empty()) q += ",";
        q += sql::QuoteName(d.infos[i].origin) + "=?" + std::to_string(args.size() + 1);
        args.push_back(&d.row[i]);
      }
      if (!args.empty()) {
        q += " where _rowid_=?" + std::to_string(args.size() + 1);
        Impl::Stmt s{d.PrepareWrite(q, what)};
        for (std::size_t k = 0; k < args.size(); ++k)
          BindValue(s.st, static_cast<int>(k + 1), *args[k]);
        sqlite3_bind_int64(s.st, static_cast<int>(args.size() + 1), rowid);
        int rc = sqlite3_step(s.st);
        if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
      }
    } else {
      std::string cols, marks;
      std::vector<const Value*> args;
      for (std::size_t i = 0; i < d.infos.size(); ++i) {
        if (!d.infos[i].writable || !d.assigned[i]) continue;
        if (!args.empty()) {
          cols += ",";
          marks += ",";
        }
        cols += sql::QuoteName(d.infos[i].origin);
        marks += "?" + std::to_string(args.size() + 1);
        args.push_back(&d.row[i]);
      }
      std::string q = "insert into " + sql::QuoteName(d.edit_table) +
                      (args.empty() ? " default values" : " (" + cols + ") values (" + marks + ")");
      Impl::Stmt s{d.PrepareWrite(q, what)};
      for (std::size_t k = 0; k < args.size(); ++k)
        BindValue(s.st, static_cast<int>(k + 1), *args[k]);
      int rc = sqlite3_step(s.st);
      if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
      rowid = sqlite3_last_insert_rowid(d.db);
    }
    stored = d.ReRead(rowid, what);
    txn.Commit();
  }
  if (d.state == dsInsert) d.current_counted = false;
  d.row = std::move(stored);
  d.row_rowid = rowid;
  d.source = Impl::Buffer;
  d.state = dsBrowse;
  d.assigned.clear();
  d.orig.clear();
  d.prev_row.clear();
  d.record_count = -1;
}

void Dataset::Cancel() {
  Impl& d = *impl_;
  if (d.state == dsEdit) {
    if (d.prev_source == Impl::Buffer) {
      d.row = d.orig;
      d.row_rowid = d.orig_rowid;
    }
    d.source = d.prev_source;
  } else if (d.state == dsInsert) {
    d.source = d.prev_source;
    d.row = d.prev_row;
    d.row_rowid = d.prev_rowid;
    d.current_counted = d.prev_counted;
  } else {
    return;
  }
  d.state = dsBrowse;
  d.assigned.clear();
  d.orig.clear();
  d.prev_row.clear();
}

void Dataset::Delete() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.state == dsInsert) {
    Cancel();
    return;
  }
  if (d.state == dsEdit) Cancel();
  if (d.need_run) d.Run(0);
  if (d.source == Impl::None) throw DataError("Není vybrán žádný záznam, který by bylo možné smazat.");
  d.CheckEditable();
  std::vector<Value> values = d.CurrentValues();
  std::int64_t rowid = d.CurrentRowid();
  d.Park();
  ParkDatasetsForWrite(d.connection->impl(), &d);
  const char* what = "Záznam nelze smazat";
  {
    Impl::Transaction txn(d.db);
    std::optional<std::int64_t> found = d.Locate(values, rowid, what);
    if (!found)
      throw ConflictError(
          "Záznam mezitím změnil nebo smazal jiný uživatel, nebyl proto smazán. "
          "Zobrazte záznam znovu.");
    Impl::Stmt s{d.PrepareWrite("delete from " + sql::QuoteName(d.edit_table) +
                                    " where _rowid_=?1",
                                what)};
    sqlite3_bind_int64(s.st, 1, *found);
    int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE) ThrowEngineError(d.db, rc, what);
    txn.Commit();
  }
  // Move on to the record that followed the deleted one.
  std::int64_t skip = d.skip;
  if (d.current_counted && skip > 0) --skip;
  d.Run(skip);
  d.clean = false;
}

bool Dataset::Modified() const { return impl_->Modified(); }

const std::string& Dataset::Filter() const { return impl_->filter; }

void Dataset::SetFilter(std::string_view filter) {
  Impl& d = *impl_;
  if (d.filter == filter) return;
  if (d.active) d.CheckBrowseMode();
  d.filter = std::string(filter);
  if (d.active && d.filtered) {
    if (d.exec) sqlite3_reset(d.exec);
    d.need_run = true;
    d.parked = false;
    d.source = Impl::None;
    if (d.FilterOn()) d.CompileCurrentFilter();  // a filter that cannot be read fails here
  }
}

bool Dataset::Filtered() const { return impl_->filtered; }

void Dataset::SetFiltered(bool filtered) {
  Impl& d = *impl_;
  if (d.filtered == filtered) return;
  if (d.active) d.CheckBrowseMode();
  d.filtered = filtered;
  if (d.active) {
    if (d.exec) sqlite3_reset(d.exec);
    d.need_run = true;
    d.parked = false;
    d.source = Impl::None;
    if (d.FilterOn()) d.CompileCurrentFilter();
  }
}

// ---- Field --------------------------------------------------------------------------------

namespace {

[[noreturn]] void ConversionFailed(std::string_view value, std::string_view what,
                                   const std::string& field) {
  throw ConversionError(Quoted(value) + " " + std::string(what) + " (pole " +
                        field + ").");
}

}  // namespace

bool Field::IsNull() const { return dataset_->impl().Read(index_).kind == SQLITE_NULL; }

std::string Field::AsString() const {
  const Dataset::Impl& d = dataset_->impl();
  // Streaming text columns: the engine's text as it is, without a second look at the type.
  if (d.source == Dataset::Impl::Statement && raw_text_) {
    const unsigned char* p = sqlite3_column_text(d.exec, index_);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(d.exec, index_)));
  }
  if (d.source == Dataset::Impl::Statement) return CellText(d.CellAt(index_), type_);
  return CellText(dataset_->impl().Read(index_), type_);
}

std::int64_t Field::AsLargeInt() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return c.i;
    case SQLITE_FLOAT:
      if (std::fabs(c.d) < 9.2e18) return std::llround(c.d);
      ConversionFailed(text::FormatFloat(c.d), "je mimo rozsah celého čísla", name_);
    case SQLITE_TEXT: {
      if (type_ == ftBoolean) {
        if (auto b = ParseBoolean(c.text())) return *b ? 1 : 0;
      }
      if (auto i = text::ParseInteger(Trimmed(c.text()))) return *i;
      if (auto d = text::ParseFloat(c.text()); d && std::fabs(*d) < 9.2e18) return std::llround(*d);
      ConversionFailed(c.text(), "není celé číslo", name_);
    }
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není celé číslo", name_);
    default:
      return 0;
  }
}

std::int32_t Field::AsInteger() const {
  std::int64_t v = AsLargeInt();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    ConversionFailed(IntegerText(v), "je mimo rozsah celého čísla", name_);
  return static_cast<std::int32_t>(v);
}

double Field::AsFloat() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return static_cast<double>(c.i);
    case SQLITE_FLOAT:
      return c.d;
    case SQLITE_TEXT:
      if (IsDateKind(type_)) {
        if (auto d = ParseStoredDate(c.text())) return d->Days();
      }
      if (auto d = text::ParseFloat(c.text())) return *d;
      ConversionFailed(c.text(), "není číslo", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není číslo", name_);
    default:
      return 0;
  }
}

text::DateTime Field::AsDateTime() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return text::DateTime(static_cast<double>(c.i));
    case SQLITE_FLOAT:
      return text::DateTime(c.d);
    case SQLITE_TEXT:
      if (auto d = ParseStoredDate(c.text())) return *d;
      ConversionFailed(c.text(), "není platné datum", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není platné datum", name_);
    default:
      return text::DateTime();
  }
}

bool Field::AsBoolean() const {
  Cell c = dataset_->impl().Read(index_);
  switch (c.kind) {
    case SQLITE_INTEGER:
      return c.i != 0;
    case SQLITE_FLOAT:
      return c.d != 0;
    case SQLITE_TEXT:
      if (auto b = ParseBoolean(c.text())) return *b;
      ConversionFailed(c.text(), "není logická hodnota", name_);
    case SQLITE_BLOB:
      ConversionFailed("(binární data)", "není logická hodnota", name_);
    default:
      return false;
  }
}

namespace {

Value WholeNumber(std::int64_t v, std::int64_t min, std::int64_t max, const std::string& field) {
  if (v < min || v > max)
    throw ConversionError("Hodnota " + IntegerText(v) + " je mimo rozsah pole " + field + " (" +
                          IntegerText(min) + " až " + IntegerText(max) + ").");
  return Value::MakeInteger(v);
}

}  // namespace

void Field::SetAsString(std::string_view value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (value.empty()) {
    d.Assign(index_, Value());
    return;
  }
  Value v;
  if (IsWholeNumberKind(type_)) {
    std::optional<std::int64_t> n = text::ParseInteger(Trimmed(value));
    if (!n) ConversionFailed(value, "není platné celé číslo", name_);
    v = WholeNumber(*n, info.min, info.max, name_);
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    std::optional<double> n = text::ParseFloat(value);
    if (!n) ConversionFailed(value, "není platné číslo", name_);
    v = Value::MakeReal(*n);
  } else if (IsDateKind(type_)) {
    std::optional<text::DateTime> t = type_ == ftTime ? text::ParseTime(value) : std::nullopt;
    if (!t) t = text::ParseDateTime(value);
    if (!t) t = text::DateTime::FromIso(Trimmed(value));
    if (!t) ConversionFailed(value, "není platné datum", name_);
    v = Value::MakeText(StoredDate(*t, type_));
  } else if (type_ == ftBoolean) {
    std::optional<bool> b = ParseBoolean(value);
    if (!b) ConversionFailed(value, "není platná logická hodnota (ano/ne)", name_);
    v = Value::MakeInteger(*b ? 1 : 0);
  } else if (IsBinaryKind(type_)) {
    v.kind = Value::Blob;
    v.s = std::string(value);
  } else {
    if (size_ > 0 && CharCount(value) > static_cast<std::size_t>(size_))
      throw ConversionError("Text je pro pole " + name_ + " příliš dlouhý (nejvýše " +
                            std::to_string(size_) + " znaků): " + Quoted(value) + ".");
    v = Value::MakeText(std::string(value));
  }
  d.Assign(index_, std::move(v));
}

void Field::SetAsInteger(std::int64_t value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (IsWholeNumberKind(type_)) {
    d.Assign(index_, WholeNumber(value, info.min, info.max, name_));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(static_cast<double>(value)));
  } else if (type_ == ftBoolean) {
    d.Assign(index_, Value::MakeInteger(value != 0 ? 1 : 0));
  } else if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(text::DateTime(static_cast<double>(value)), type_)));
  } else {
    SetAsString(IntegerText(value));
  }
}

void Field::SetAsFloat(double value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  const FieldInfo& info = d.infos[static_cast<std::size_t>(index_)];
  if (!std::isfinite(value)) ConversionFailed(text::FormatFloat(value), "není platné číslo", name_);
  if (IsWholeNumberKind(type_)) {
    if (std::fabs(value) >= 9.2e18)
      ConversionFailed(text::FormatFloat(value), "je mimo rozsah celého čísla", name_);
    d.Assign(index_, WholeNumber(std::llround(value), info.min, info.max, name_));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value));
  } else if (type_ == ftBoolean) {
    d.Assign(index_, Value::MakeInteger(value != 0 ? 1 : 0));
  } else if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(text::DateTime(value), type_)));
  } else {
    SetAsString(text::FormatFloat(value));
  }
}

void Field::SetAsDateTime(text::DateTime value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  if (IsDateKind(type_)) {
    d.Assign(index_, Value::MakeText(StoredDate(value, type_)));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value.Days()));
  } else if (IsWholeNumberKind(type_)) {
    SetAsFloat(std::trunc(value.Days()));
  } else if (IsTextKind(type_) || type_ == ftUnknown) {
    SetAsString(text::FormatDateTime(value));
  } else {
    ConversionFailed(text::FormatDateTime(value), "nelze uložit do tohoto pole", name_);
  }
}

void Field::SetAsBoolean(bool value) {
  Dataset::Impl& d = dataset_->impl();
  d.CheckActive();
  if (type_ == ftBoolean || IsWholeNumberKind(type_)) {
    d.Assign(index_, Value::MakeInteger(value ? 1 : 0));
  } else if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
    d.Assign(index_, Value::MakeReal(value ? 1 : 0));
  } else if (IsTextKind(type_) || type_ == ftUnknown) {
    SetAsString(value ? "True" : "False");
  } else {
    ConversionFailed(value ? "True" : "False", "nelze uložit do tohoto pole", name_);
  }
}

void Field::Clear() {
  dataset_->impl().CheckActive();
  dataset_->impl().Assign(index_, Value());
}

}  // namespace evidor::data
