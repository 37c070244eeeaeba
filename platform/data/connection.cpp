/*
 * Opens an inventory either as an engine file or as a schema on a PostgreSQL server, and keeps
 * per-connection state in Connection::Impl: pools of extra engine handles or server sessions,
 * table descriptions, the server's name lookups and translated statements. OpenEngineHandle gives
 * each engine handle the same date functions, a case-blind LIKE, two collations and the link
 * module. Translate rewrites Jet SQL for the engine, orders text columns with the Czech collation
 * and, on a server, translates again into its dialect. Anything that can change the schema calls
 * ForgetSchema, so the caches are rebuilt on next use. ThrowEngineError turns engine result codes
 * into exceptions with Czech messages.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/data/catalog.h"
#include "platform/data/data_internal.h"
#include "platform/data/jet_types.h"
#include "platform/data/pg_sql.h"
#include "platform/text/text.h"

namespace evidor::data {

namespace {

// Trims any whitespace isspace accepts. ConnectionString::Parse uses it on keys and on unquoted
// values.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lowers byte by byte. In the default C locale only ASCII letters change, and UTF-8 bytes pass
// through untouched.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- functions and collations the statements use ------------------------------------

// YEAR, MONTH, DAY of ISO text ("yyyy-mm-dd…") or of a day count; NULL otherwise.
void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // which is the user-data pointer given in Configure, 0 for YEAR, 1 for MONTH and 2 for DAY, and
  // it indexes parts. Returning without setting a result gives SQL NULL.
  int which = static_cast<int>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx)));
  sqlite3_value* v = argv[0];
  int parts[3] = {0, 0, 0};
  switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT: {
      const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
      int n = sqlite3_value_bytes(v);
      // A non-digit, or a position past the text, gives -1, which then fails the range checks
      // below.
      auto digits = [&](int from, int count) {
        int x = 0;
        for (int k = from; k < from + count; ++k) {
          if (k >= n || !std::isdigit(static_cast<unsigned char>(s[k]))) return -1;
          x = x * 10 + (s[k] - '0');
        }
        return x;
      };
      // The length is checked before s[4] and s[7] are read. Shorter text, or text without dashes
      // in those places, gives NULL.
      if (n < 10 || s[4] != '-' || s[7] != '-') return;
      parts[0] = digits(0, 4);
      parts[1] = digits(5, 2);
      parts[2] = digits(8, 2);
      // A 30th of February fails against DaysInMonth and gives NULL instead of a day that does not
      // exist.
      if (parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
          parts[2] > text::DaysInMonth(parts[0], parts[1]))
        return;
      break;
    }
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      // Numbers count days in text::DateTime's reckoning; Parts splits them into year, month and
      // day.
      text::DateParts p = text::DateTime(sqlite3_value_double(v)).Parts();
      parts[0] = p.year;
      parts[1] = p.month;
      parts[2] = p.day;
      break;
    }
    default:
      return;  // NULL
  }
  sqlite3_result_int(ctx, parts[which]);
}

// LIKE as Jet evaluates it: letter case ignored in every alphabet.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The engine calls like(pattern, text) for "text LIKE pattern", so argv[0] is the pattern. A
  // NULL operand gives NULL, as LIKE does.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return;
  char32_t escape = 0;
  if (argc == 3) {
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL) return;
    std::string_view e(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])),
                       static_cast<std::size_t>(sqlite3_value_bytes(argv[2])));
    std::size_t pos = 0;
    // DecodeUtf8 moves pos past one code point. If pos stops short of the end, the escape has more
    // than one character. An empty escape is refused as well.
    escape = e.empty() ? 0 : text::DecodeUtf8(e, pos);
    if (e.empty() || pos != e.size()) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
  }
  const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::size_t pn = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  std::size_t tn = static_cast<std::size_t>(sqlite3_value_bytes(argv[1]));
  sqlite3_result_int(ctx, text::LikeMatch({p, pn}, {t, tn}, escape) ? 1 : 0);
}

// Collations get byte lengths, not NUL-terminated text, so each side is built from its pointer and
// length.
int CzechCompare(void*, int n1, const void* p1, int n2, const void* p2) {
  return text::CompareCzech({static_cast<const char*>(p1), static_cast<std::size_t>(n1)},
                            {static_cast<const char*>(p2), static_cast<std::size_t>(n2)});
}

int JetTextCompare(void*, int n1, const void* p1, int n2, const void* p2) {
  return text::CompareIgnoreCase({static_cast<const char*>(p1), static_cast<std::size_t>(n1)},
                                 {static_cast<const char*>(p2), static_cast<std::size_t>(n2)});
}

void Configure(sqlite3* db) {
  // A handle waits up to kBusyTimeoutMs for a lock before reporting busy. Extended codes let
  // ThrowEngineError tell unique, primary-key and not-null failures apart.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  static const char* const kParts[3] = {"YEAR", "MONTH", "DAY"};
  for (int i = 0; i < 3; ++i) {
    // The index i travels as the user-data pointer and comes back in DatePartFunction through
    // sqlite3_user_data.
    sqlite3_create_function_v2(db, kParts[i], 1, flags,
                               reinterpret_cast<void*>(static_cast<std::intptr_t>(i)),
                               DatePartFunction, nullptr, nullptr, nullptr);
  }
  // Registering "like" for two and three arguments replaces the engine's own LIKE, with and
  // without ESCAPE.
  sqlite3_create_function_v2(db, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr,
                             nullptr);
  sqlite3_create_collation_v2(db, std::string(kCzechCollation).c_str(), SQLITE_UTF8, nullptr,
                              CzechCompare, nullptr);
  sqlite3_create_collation_v2(db, std::string(kJetTextCollation).c_str(), SQLITE_UTF8,
                              nullptr, JetTextCompare, nullptr);
  RegisterLinkModule(db);
}

// Only a regular file counts, so a directory of that name reports false. size is filled only on
// success.
bool FileExists(const std::string& path, off_t* size = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}


// Refuses files this platform cannot open as inventories, before the engine sees them.
void CheckFileFormat(const std::string& path) {
  // Reads up to 20 bytes. Jet and ACE files carry their marker 15 bytes long at offset 4. Engine
  // files begin with the 16 bytes "SQLite format 3" plus its terminating NUL, which the memcmp
  // includes.
  char header[20] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(header, sizeof header);
  std::streamsize got = in.gcount();
  if (got == 0) return;  // an empty file is an empty database
  std::string_view h(header, static_cast<std::size_t>(got));
  if (h.size() >= 19 &&
      (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB")) {
    throw JetFileError("Soubor " + path +
                          " je databáze ve formátu Jet (Access), kterou tento program "
                          "neotevře přímo. Převeďte ji příkazem: evidor import \"" + path + "\"");
  }
  if (h.size() < 16 || std::memcmp(header, "SQLite format 3", 16) != 0) {
    throw FileFormatError("Soubor " + path + " není databáze evidence.");
  }
}

}  // namespace

// ---- errors -----------------------------------------------------------------------------

void ThrowEngineError(sqlite3* db, int rc, std::string_view what) {
  // detail comes from the handle's latest error when a handle is given, and from the generic text
  // for rc otherwise. rc & 0xff reduces an extended code to its primary code, so every busy or
  // locked variant lands on BusyError. The constraint case then looks at the full rc to pick its
  // message. Every path throws.
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::string prefix = what.empty() ? std::string() : std::string(what) + ": ";
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw BusyError(prefix +
                      "databáze je právě používána jiným programem a ani po několika "
                      "sekundách čekání se neuvolnila. Zkuste akci zopakovat.");
    case SQLITE_READONLY:
      throw DataError(prefix + "databázi nelze měnit, soubor je jen pro čtení.");
    case SQLITE_FULL:
      throw DataError(prefix + "na disku není dost místa.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw FileFormatError(prefix + "soubor databáze je poškozen nebo není databází evidence.");
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw DataError(prefix + "hodnota se v tabulce již vyskytuje (" + detail + ").");
      if (rc == SQLITE_CONSTRAINT_NOTNULL)
        throw DataError(prefix + "povinné pole není vyplněno (" + detail + ").");
      throw DataError(prefix + "hodnoty porušují pravidlo databáze (" + detail + ").");
    default:
      throw DataError(prefix + "chyba databáze (" + detail + ").");
  }
}

// Names of equal length made only of ASCII are compared with tolower: "Nazev" equals "NAZEV". A
// different length, or any byte from 0x80 up, falls through to text::EqualsIgnoreCase, so "Název"
// against "NÁZEV" is decided there.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii_equal = true;
    for (std::size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) {
        ascii_equal = false;
        break;
      }
      if (std::tolower(x) != std::tolower(y)) return false;
    }
    if (ascii_equal) return true;
  }
  return text::EqualsIgnoreCase(a, b);
}

sqlite3* OpenEngineHandle(const std::string& path, bool read_only) {
  sqlite3* db = nullptr;
  // No CREATE flag, so a missing file is an error, never a new database. NOMUTEX means one handle
  // must be used by one thread at a time.
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The engine may hand back a handle even when opening fails. It is closed here, and closing a
    // null handle does nothing.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DataError("Databázi " + path + " nelze otevřít (" + msg + ").");
  }
  Configure(db);
  return db;
}

void CloseEngineHandle(sqlite3* db) {
  if (db) sqlite3_close_v2(db);
}

// ---- tables -----------------------------------------------------------------------------

const ColumnInfo* TableInfo::Find(std::string_view column) const {
  // Matches case-insensitively and returns the first column that matches.
  for (const ColumnInfo& c : columns) {
    if (SameName(c.name, column)) return &c;
  }
  return nullptr;
}

bool TableInfo::IsRowidKey(std::string_view column) const {
  // Only a sole primary-key column declared exactly as integer, in any letter case, stands for the
  // rowid. A column declared int, or one column of a two-column key, does not.
  const ColumnInfo* c = Find(column);
  if (!c || c->pk == 0 || pk_count != 1) return false;
  return LowerAscii(c->declared) == "integer";
}

const TableInfo& Connection::Impl::Table(std::string_view name) {
  // The cache key is the folded name, so "Ceny" and "CENY" share one entry. On a server the whole
  // schema is loaded first, and a name missing from it gets a cached entry with no columns.
  if (IsServer()) LoadServerSchema();
  std::string key = text::FoldCase(name);
  auto it = tables.find(key);
  if (it != tables.end()) return it->second;
  TableInfo info;
  if (IsServer()) {  // not in the schema
    info.name = std::string(name);
    return tables.emplace(key, std::move(info)).first->second;
  }
  std::string q = "PRAGMA table_info(" + sql::QuoteName(name) + ")";
  sqlite3_stmt* st = nullptr;
  // A missing table gives no rows here, so exists ends up false, and that empty description stays
  // cached until ForgetSchema.
  if (sqlite3_prepare_v2(main, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      // A column with no declared type gives NULL here and keeps an empty declared.
      if (const unsigned char* d = sqlite3_column_text(st, 2))
        c.declared = reinterpret_cast<const char*>(d);
      c.pk = sqlite3_column_int(st, 5);
      if (c.pk) ++info.pk_count;
      info.columns.push_back(std::move(c));
    }
  }
  sqlite3_finalize(st);
  info.exists = !info.columns.empty();
  info.name = std::string(name);
  // Kinds are set only after every column has been read, because IsRowidKey needs pk_count for the
  // whole table.
  for (ColumnInfo& c : info.columns) {
    c.kind = FieldTypeForDeclared(c.declared, info.IsRowidKey(c.name));
    c.size = DeclaredSize(c.declared);
  }
  return tables.emplace(key, std::move(info)).first->second;
}

// ---- the server's schema ------------------------------------------------------------------

void Connection::Impl::LoadServerSchema() {
  // One query reads every relation of the schema with its live columns, ordered by oid and then
  // attnum. Each table's columns therefore arrive together, and a new TableInfo starts whenever
  // the oid changes. server_names maps folded table and column names to their server spelling;
  // emplace keeps the first spelling seen.
  if (server_schema_loaded) return;
  tables.clear();
  server_names.clear();
  server_table_by_oid.clear();
  server_booleans.clear();
  server_not_null.clear();
  pg::Result r = server->Exec(
      "select c.oid, c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), "
      "a.attidentity <> '', a.attnotnull "
      "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
      "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
      "where n.nspname = $1 and c.relkind in ('r','v','m','f','p') order by c.oid, a.attnum",
      {pg::Param{schema, false}}, "Popis evidence na serveru nelze načíst");
  TableInfo* current = nullptr;
  // A column name counts as not null only if it is not null in every table that has it. Cena, not
  // null in A but nullable in B, is removed from server_not_null at the end.
  std::unordered_set<std::string> nullable;
  for (int row = 0; row < r.Rows(); ++row) {
    unsigned oid = 0;
    std::string_view o = r.Text(row, 0);
    std::from_chars(o.data(), o.data() + o.size(), oid);
    if (!current || current->oid != oid) {
      std::string name(r.Text(row, 1));
      std::string key = text::FoldCase(name);
      TableInfo info;
      info.exists = true;
      info.name = name;
      info.oid = oid;
      current = &tables.emplace(key, std::move(info)).first->second;
      server_table_by_oid[oid] = key;
      server_names.emplace(key, name);
    }
    ColumnInfo c;
    std::string_view number = r.Text(row, 2);
    std::from_chars(number.data(), number.data() + number.size(), c.number);
    c.name = std::string(r.Text(row, 3));
    c.declared = std::string(r.Text(row, 4));
    // The server sends booleans as text "t" or "f". attidentity <> '' marks an identity column.
    c.kind = pg::FieldTypeForServer(c.declared, r.Text(row, 5) == "t", &c.size);
    std::string key = text::FoldCase(c.name);
    server_names.emplace(key, c.name);
    if (c.kind == ftBoolean) server_booleans.insert(key);
    if (r.Text(row, 6) == "t") server_not_null.insert(key);
    else nullable.insert(key);
    current->columns.push_back(std::move(c));
  }
  for (const std::string& n : nullable) server_not_null.erase(n);
  server_schema_loaded = true;
}

// An unknown oid, such as a table made by another session, triggers one full reload. If the oid is
// still unknown, the result is nullptr.
const TableInfo* Connection::Impl::ServerTableByOid(unsigned oid) {
  LoadServerSchema();
  auto it = server_table_by_oid.find(oid);
  if (it == server_table_by_oid.end()) {
    ForgetSchema();  // a table made since the schema was read
    LoadServerSchema();
    it = server_table_by_oid.find(oid);
    if (it == server_table_by_oid.end()) return nullptr;
  }
  return &tables.at(it->second);
}

std::unique_ptr<pg::Session> Connection::Impl::AcquireServer() {
  // Unhealthy pooled sessions are dropped. When none is left, a new session opens with the
  // connection's conninfo and schema. The caller owns the session and gives it back through
  // ReleaseServer.
  while (!server_pool.empty()) {
    std::unique_ptr<pg::Session> s = std::move(server_pool.back());
    server_pool.pop_back();
    if (s->Healthy()) return s;
  }
  return std::make_unique<pg::Session>(conninfo, schema);
}

void Connection::Impl::ReleaseServer(std::unique_ptr<pg::Session> session) {
  // A session is kept only while the connection still has its server session, when it is healthy
  // and outside a transaction, and while the pool holds fewer than 8. Otherwise it is destroyed
  // when session goes out of scope.
  if (server && session && session->Healthy() && !session->InTransaction() &&
      server_pool.size() < 8)
    server_pool.push_back(std::move(session));
}

namespace {

// Names of the server's schema for its statement translation.
pg::SchemaNames ServerNames(Connection::Impl& c) {
  // The lambdas capture the Impl by reference and read its live caches, so a later ForgetSchema
  // empties what they see.
  c.LoadServerSchema();
  pg::SchemaNames names;
  names.resolve = [&c](std::string_view name) -> std::optional<std::string> {
    auto it = c.server_names.find(text::FoldCase(name));
    if (it == c.server_names.end()) return std::nullopt;
    return it->second;
  };
  names.is_boolean = [&c](std::string_view name) {
    return c.server_booleans.count(text::FoldCase(name)) > 0;
  };
  names.is_not_null = [&c](std::string_view name) {
    return c.server_not_null.count(text::FoldCase(name)) > 0;
  };
  return names;
}

}  // namespace

const Translation& Connection::Impl::Translate(std::string_view jet_sql) {
  // Results are cached by the exact statement text.
  std::string key(jet_sql);
  auto it = translations.find(key);
  if (it != translations.end()) return it->second;
  Translation tr;
  std::string engine_sql = sql::Translate(jet_sql);
  tr.analysis = sql::Analyze(engine_sql);
  // A column that Jet names "B.Nazev" (a name two tables share) may come back in
  // statements as [B.Nazev], for example in a sort link; it means B.[Nazev].
  std::string qualified = sql::QualifyBracketedNames(
      engine_sql, tr.analysis, [&](const sql::TableRef& ref, std::string_view column) {
        const TableInfo& info = Table(ref.table);
        return info.Find(column) != nullptr;
      });
  if (qualified != engine_sql) {
    engine_sql = std::move(qualified);
    tr.analysis = sql::Analyze(engine_sql);
  }
  const auto& tables_of = tr.analysis.tables;
  // A qualified term is looked up in the table named by its alias or name. An unqualified term
  // takes the first table in FROM order that has the column. An unknown column is left without the
  // Czech collation.
  auto is_text = [&](const sql::OrderTerm& term) {
    auto column_type = [&](const std::string& table) -> int {
      const TableInfo& info = Table(table);
      const ColumnInfo* c = info.Find(term.column);
      if (!c) return -1;
      return IsTextKind(c->kind) ? 1 : 0;
    };
    if (!term.qualifier.empty()) {
      for (const sql::TableRef& ref : tables_of) {
        if (SameName(ref.alias.empty() ? ref.table : ref.alias, term.qualifier))
          return column_type(ref.table) == 1;
      }
      return false;
    }
    for (const sql::TableRef& ref : tables_of) {
      int t = column_type(ref.table);
      if (t >= 0) return t == 1;
    }
    return false;
  };
  tr.sql = sql::CollateOrderBy(engine_sql, tr.analysis, kCzechCollation, is_text);
  if (IsServer()) {
    pg::SchemaNames names = ServerNames(*this);
    // A sort column that two or more tables share is qualified with the first such table's alias,
    // or its quoted name, because the server rejects an ambiguous ORDER BY column.
    names.order_qualifier = [&](std::string_view column) -> std::optional<std::string> {
      const sql::TableRef* first = nullptr;
      int holders = 0;
      for (const sql::TableRef& ref : tables_of) {
        if (!Table(ref.table).Find(column)) continue;
        if (!first) first = &ref;
        ++holders;
      }
      if (holders < 2) return std::nullopt;
      return first->alias.empty() ? pg::QuoteIdent(Table(first->table).name) : first->alias;
    };
    tr.sql = pg::TranslateStatement(tr.sql, kCzechCollation, names);
    tr.analysis = sql::Analyze(tr.sql);
  }
  // Above 256 entries the whole cache is dropped. A Translation reference from an earlier call is
  // not valid after the next call.
  if (translations.size() > 256) translations.clear();
  return translations.emplace(std::move(key), std::move(tr)).first->second;
}

// Clears everything drawn from the schema. The next Table, Translate or server lookup reloads it.
void Connection::Impl::ForgetSchema() {
  translations.clear();
  tables.clear();
  server_schema_loaded = false;
  server_names.clear();
  server_table_by_oid.clear();
  server_booleans.clear();
  server_not_null.clear();
  server_links_loaded = false;
  server_links.clear();
}

sqlite3* Connection::Impl::Acquire() {
  // A pooled handle is reused when there is one. Otherwise a new handle opens on the same path in
  // the same read-only mode and is configured like every other.
  if (!pool.empty()) {
    sqlite3* db = pool.back();
    pool.pop_back();
    return db;
  }
  return OpenEngineHandle(path, read_only);
}

void Connection::Impl::Release(sqlite3* db) {
  if (!db) return;
  // A handle goes back to the pool only while the main handle is open and the pool has fewer than
  // 8. After Close it is closed.
  if (main && pool.size() < 8) {
    pool.push_back(db);
  } else {
    CloseEngineHandle(db);
  }
}

// ---- connection strings -----------------------------------------------------------------

ConnectionString ConnectionString::Parse(std::string_view text) {
  // Reads key=value parts separated by ';'. Keys are trimmed and lower-cased, unknown keys are
  // ignored, and a later key replaces an earlier one. Data Source="host=a;x=""y""" gives
  // host=a;x="y", because a quoted value may hold ';' and doubled quotes.
  ConnectionString cs;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t eq = text.find('=', i);
    std::size_t semi = text.find(';', i);
    // A ';' before the next '=' means the part has no key, so it is skipped.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::string key = LowerAscii(TrimView(text.substr(i, eq - i)));
    std::size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::string value;
    if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
      // A quoted value; the quote doubled stands for itself.
      char q = text[v];
      std::size_t close = v + 1;
      while (close < text.size()) {
        if (text[close] == q) {
          if (close + 1 < text.size() && text[close + 1] == q) {
            value += q;
            close += 2;
            continue;
          }
          break;
        }
        value += text[close++];
      }
      std::size_t next = text.find(';', close);
      i = next == std::string_view::npos ? text.size() : next + 1;
    } else {
      // An unquoted value runs to the next ';' and is trimmed.
      std::size_t end = semi == std::string_view::npos ? text.size() : semi;
      value = std::string(TrimView(text.substr(v, end - v)));
      i = end + 1;
    }
    if (key == "provider") cs.provider = value;
    else if (key == "data source") cs.data_source = value;
    else if (key == "extended properties") cs.extended_properties = value;
    else if (key == "jet oledb:database password" || key == "password" || key == "pwd")
      cs.password = value;
    else if (key == "initial catalog")
      cs.catalog = value;
  }
  return cs;
}

// ---- connection -------------------------------------------------------------------------

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

Connection::Connection(std::string_view connection_string) : Connection() {
  Open(connection_string);
}

Connection::~Connection() {
  // Close has already closed each registered dataset. Detaching them then stops them from
  // referring to this connection.
  Close();
  // Datasets that outlive the connection lose it.
  for (Dataset::Impl* d : impl_->datasets) DetachDataset(d);
}

void Connection::Open(std::string_view connection_string) {
  // A provider of postgresql, in any case, opens a server: Data Source is the conninfo and Initial
  // Catalog the schema. An empty provider, or a Jet or ACE OLE DB one, opens a file. Any Extended
  // Properties are refused.
  data::ConnectionString cs = data::ConnectionString::Parse(connection_string);
  std::string provider = LowerAscii(cs.provider);
  if (provider == "postgresql") {
    OpenServer(cs.data_source, cs.catalog);
    return;
  }
  bool jet = provider.empty() || provider.rfind("microsoft.jet.oledb", 0) == 0 ||
             provider.rfind("microsoft.ace.oledb", 0) == 0;
  if (!jet || !cs.extended_properties.empty()) {
    throw DataError("Tento druh databáze (" +
                    (cs.extended_properties.empty() ? cs.provider : cs.extended_properties) +
                    ") tento program neumí otevřít; lze otevřít jen databázi evidence.");
  }
  OpenFile(cs.data_source);
  // Overwrites the normalised string OpenFile stored, so ConnectionString returns the text as
  // given.
  impl_->connection_string = std::string(connection_string);
}

void Connection::OpenFile(const std::string& path) {
  // The old connection closes first, so a failure below leaves this connection closed.
  Close();
  if (path.empty()) throw DataError("Není zadán soubor databáze.");
  if (!FileExists(path)) throw DataError("Databázi " + path + " nelze otevřít: soubor neexistuje.");
  CheckFileFormat(path);
  bool read_only = false;
  sqlite3* db = nullptr;
  // A DataError when opening for writing, such as missing write permission, is retried read-only.
  try {
    db = OpenEngineHandle(path, false);
  } catch (const DataError&) {
    db = OpenEngineHandle(path, true);
    read_only = true;
  }
  // The engine reads the file lazily: make it prove now that it is a database.
  int rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    int code = rc;
    CloseEngineHandle(db);
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT)
      throw FileFormatError("Soubor " + path + " není databáze evidence.");
    ThrowEngineError(nullptr, code, "Databázi " + path + " nelze otevřít");
  }
  // Readers then never hold off a writer of another program, and a post waits only
  // for another post.
  bool wal = false;
  if (!read_only) {
    // Only when nobody else has the file open; no waiting for that.
    sqlite3_busy_timeout(db, 0);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    wal = LowerAscii(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "wal";
  }
  sqlite3_finalize(st);
  impl_->wal = wal;
  impl_->main = db;
  impl_->path = path;
  impl_->read_only = read_only;
  impl_->connection_string = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path;
}

// Checks in pg_namespace that the schema exists before this session becomes the connection's main
// server session.
void Connection::OpenServer(const std::string& conninfo, const std::string& schema) {
  Close();
  if (schema.empty()) throw DataError("Není zadána evidence (schéma) na databázovém serveru.");
  auto session = std::make_unique<pg::Session>(conninfo, schema);
  pg::Result r = session->Exec("select 1 from pg_namespace where nspname = $1",
                               {pg::Param{schema, false}}, "Evidenci nelze otevřít");
  if (r.Rows() == 0)
    throw DataError("Evidence " + schema + " na databázovém serveru neexistuje.");
  impl_->server = std::move(session);
  impl_->conninfo = conninfo;
  impl_->schema = schema;
  impl_->wal = true;  // readers never hold off a writer on the server
  impl_->read_only = false;
  impl_->path.clear();
  impl_->connection_string = ServerConnectionString(conninfo, schema);
}

bool Connection::IsServer() const { return impl_->IsServer(); }

// Both values are double-quoted with inner quotes doubled, which ConnectionString::Parse reads
// back unchanged.
std::string Connection::ServerConnectionString(const std::string& conninfo,
                                               const std::string& schema) {
  auto value = [](const std::string& v) {
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  return "Provider=PostgreSQL;Data Source=" + value(conninfo) + ";Initial Catalog=" +
         value(schema);
}

void Connection::CreateServerInventory(const std::string& conninfo, const std::string& schema,
                                       bool replace) {
  if (schema.empty()) throw DataError("Není zadána evidence (schéma) na databázovém serveru.");
  // Works through the public schema, because the target schema may not exist yet.
  pg::Session s(conninfo, "public");
  pg::Result r = s.Exec("select 1 from pg_namespace where nspname = $1",
                        {pg::Param{schema, false}}, "Evidenci nelze vytvořit");
  if (r.Rows() > 0 && !replace)
    throw DataError("Evidence " + schema + " na databázovém serveru již existuje.");
  std::string name = pg::QuoteIdent(schema);
  // Drop and create run in one transaction, so a replacement either completes or leaves the old
  // schema in place.
  s.Exec("begin; " + std::string(r.Rows() > 0 ? "drop schema " + name + " cascade; " : "") +
             "create schema " + name + "; commit",
         "Evidenci nelze vytvořit");
}

bool Connection::ServerInventoryExists(const std::string& conninfo, const std::string& schema) {
  pg::Session s(conninfo, "public");
  return s.Exec("select 1 from pg_namespace where nspname = $1", {pg::Param{schema, false}},
                "Evidenci nelze najít")
             .Rows() > 0;
}

// Renames a schema from one name to another inside a transaction. The advisory lock is keyed by
// hashtext of the target name and is released at commit or rollback.
void Connection::PublishServerInventory(const std::string& conninfo, const std::string& from,
                                        const std::string& to, bool replace) {
  pg::Session s(conninfo, "public");
  s.Exec("begin", "Evidenci nelze uložit");
  try {
    // Two imports of one name wait for each other here.
    s.Exec("select pg_advisory_xact_lock(hashtext($1))", {pg::Param{to, false}},
           "Evidenci nelze uložit");
    bool exists = s.Exec("select 1 from pg_namespace where nspname = $1",
                         {pg::Param{to, false}}, "Evidenci nelze uložit")
                      .Rows() > 0;
    if (exists && !replace)
      throw DataError("Evidence " + to + " na databázovém serveru již existuje.");
    if (exists) s.Exec("drop schema " + pg::QuoteIdent(to) + " cascade", "Evidenci nelze uložit");
    s.Exec("alter schema " + pg::QuoteIdent(from) + " rename to " + pg::QuoteIdent(to),
           "Evidenci nelze uložit");
    s.Exec("commit", "Evidenci nelze uložit");
  } catch (...) {
    try {
      if (s.Healthy()) s.Exec("rollback", "");
    } catch (...) {
    }
    throw;
  }
}

void Connection::DropServerInventory(const std::string& conninfo, const std::string& schema) {
  pg::Session s(conninfo, "public");
  // "if exists" makes a missing schema no error.
  s.Exec("drop schema if exists " + pg::QuoteIdent(schema) + " cascade", "Evidenci nelze smazat");
}

std::int64_t Connection::CopyIntoServerTable(
    const std::string& table, const std::vector<std::string>& columns,
    const std::function<bool(std::vector<std::optional<std::string>>&)>& next) {
  // Copies rows supplied by next through CopyIn into the named table of the server schema.
  if (!impl_->server) throw DataError("Evidence není na databázovém serveru.");
  std::string list;
  for (const std::string& c : columns) list += (list.empty() ? "" : ",") + pg::QuoteIdent(c);
  std::string qualified = pg::QuoteIdent(impl_->schema) + "." + pg::QuoteIdent(table);
  std::int64_t rows = impl_->server->CopyIn(
      "copy " + qualified + " (" + list + ") from stdin", next, "Tabulku " + table + " nelze naplnit");
  // An identity column numbers on after the values copied into it.
  pg::Result ids = impl_->server->Exec(
      "select a.attname from pg_attribute a where a.attrelid = $1::regclass and a.attidentity <> ''",
      {pg::Param{qualified, false}}, "Tabulku " + table + " nelze naplnit");
  // Each identity sequence is set to max + 1 with is_called false, so the next generated value is
  // exactly max + 1: copied ids 1 to 40 make the next insert 41, and an empty table gives 1.
  for (int i = 0; i < ids.Rows(); ++i) {
    std::string column(ids.Text(i, 0));
    impl_->server->Exec("select setval(pg_get_serial_sequence($1, $2), coalesce(max(" +
                            pg::QuoteIdent(column) + "), 0) + 1, false) from " + qualified,
                        {pg::Param{qualified, false}, pg::Param{column, false}},
                        "Tabulku " + table + " nelze naplnit");
  }
  impl_->ForgetSchema();
  return rows;
}

void Connection::Close() {
  // On a server, datasets close first, then the pooled sessions and the main session go. Calling
  // Close when nothing is open does nothing.
  if (impl_->server) {
    for (Dataset::Impl* d : impl_->datasets) CloseDatasetForConnection(d);
    impl_->server_pool.clear();
    impl_->server.reset();
    impl_->ForgetSchema();
    return;
  }
  if (!impl_->main) return;
  // Datasets close before any handle, so no statement of theirs is still open when the handles
  // close.
  for (Dataset::Impl* d : impl_->datasets) CloseDatasetForConnection(d);
  for (sqlite3* db : impl_->pool) CloseEngineHandle(db);
  impl_->pool.clear();
  CloseEngineHandle(impl_->main);
  impl_->main = nullptr;
  impl_->ForgetSchema();
}

bool Connection::Connected() const { return impl_->main != nullptr || impl_->server; }
const std::string& Connection::ConnectionString() const { return impl_->connection_string; }
const std::string& Connection::FileName() const { return impl_->path; }

void Connection::Execute(std::string_view sql_text) {
  if (impl_->server) {
    // Translates in two steps, Jet to the engine and then to the server's dialect, using names
    // cached before the statement runs. The caches are dropped again afterwards because the
    // statement may change the schema.
    std::string engine_sql = pg::TranslateStatement(sql::Translate(sql_text), kCzechCollation,
                                                    ServerNames(*impl_));
    impl_->ForgetSchema();
    impl_->server->Exec(engine_sql, "Příkaz nelze provést");
    impl_->ForgetSchema();
    return;
  }
  if (!impl_->main) throw DataError("Databáze není otevřena.");
  std::string engine_sql = sql::Translate(sql_text);
  // Without WAL, open readers would block this write, so datasets are parked first.
  if (!impl_->wal) ParkDatasetsForWrite(*impl_, nullptr);
  char* err = nullptr;
  int rc = sqlite3_exec(impl_->main, engine_sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  // The caches are dropped before an error is thrown, so they are cleared even when the statement
  // fails.
  impl_->ForgetSchema();
  if (rc != SQLITE_OK) ThrowEngineError(impl_->main, rc, "Příkaz nelze provést");
}

// Runs the text as written, with no translation, and otherwise behaves as Execute.
void Connection::ExecuteNative(std::string_view sql_text) {
  if (impl_->server) {
    impl_->server->Exec(sql_text, "Příkaz nelze provést");
    impl_->ForgetSchema();
    return;
  }
  if (!impl_->main) throw DataError("Databáze není otevřena.");
  if (!impl_->wal) ParkDatasetsForWrite(*impl_, nullptr);
  char* err = nullptr;
  int rc = sqlite3_exec(impl_->main, std::string(sql_text).c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  impl_->ForgetSchema();
  if (rc != SQLITE_OK) ThrowEngineError(impl_->main, rc, "Příkaz nelze provést");
}

std::vector<std::string> Connection::TableNames() {
  if (impl_->server) {
    // On a server, relations of the schema come in oid order.
    pg::Result r = impl_->server->Exec(
        "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = $1 and c.relkind in ('r','v','m','f','p') order by c.oid",
        {pg::Param{impl_->schema, false}}, "Seznam tabulek nelze načíst");
    std::vector<std::string> names;
    for (int i = 0; i < r.Rows(); ++i) names.emplace_back(r.Text(i, 0));
    return names;
  }
  if (!impl_->main) throw DataError("Databáze není otevřena.");
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  // In a file, tables and views come in the order of their sqlite_master rows, with the engine's
  // own sqlite_ tables left out.
  int rc = sqlite3_prepare_v2(impl_->main,
                              "select name from sqlite_master where type in ('table','view') "
                              "and substr(name,1,7)<>'sqlite_' order by rowid",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) ThrowEngineError(impl_->main, rc, "Seznam tabulek nelze načíst");
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  // Anything but SQLITE_DONE means stepping stopped on an error, which is thrown rather than
  // returning a partial list.
  if (rc != SQLITE_DONE) ThrowEngineError(impl_->main, rc, "Seznam tabulek nelze načíst");
  return names;
}

sqlite3* Connection::Handle() {
  // Only a file connection has an engine handle.
  if (impl_->server) throw DataError("Evidence je na databázovém serveru, ne v souboru.");
  if (!impl_->main) throw DataError("Databáze není otevřena.");
  return impl_->main;
}

void Connection::CreateDatabase(const std::string& path) {
  // Refuses a path that already exists. WAL is set once here and stays recorded in the new file.
  if (FileExists(path)) throw DataError("Soubor " + path + " již existuje.");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DataError("Databázi " + path + " nelze vytvořit (" + msg + ").");
  }
  sqlite3_close_v2(db);
}

}  // namespace evidor::data
