// Writing the tables of a Jet file into a new inventory.
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/data/data.h"
#include "platform/data/jet_sql.h"
#include "platform/data/jet_types.h"
#include "platform/text/text.h"
#include "tools/import/importer.h"
#include "tools/import/jet_reader.h"

namespace evidor::import {

namespace {

// Jet keeps dates from 1 January 100 to 31 December 9999.
constexpr double kFirstJetDay = -657434;
constexpr double kLastJetDay = 2958466;  // exclusive

// Wraps a name in the quotation marks used throughout the notes. It does no escaping, so a note
// shows the name exactly as the file gives it.
std::string Quoted(std::string_view name) { return "„" + std::string(name) + "“"; }

// Appends a count to a note. For example, Times(3) gives " (3×)".
std::string Times(std::int64_t n) { return " (" + std::to_string(n) + "×)"; }

// Every name of the source file goes through the one check of composed names.
std::string Bracket(std::string_view name) { return data::Bracket(name); }

// True when the one check of names takes `name`; otherwise a note says what was left
// out ("Tabulka „x“ nebyla převedena") and why.
bool Acceptable(std::string_view name, const std::string& left_out, std::vector<std::string>& notes) {
  try {
    // The bracketed result is thrown away. The call is made only so that its exception rejects the
    // name before any statement uses it.
    Bracket(name);
    return true;
  } catch (const Error& e) {
    notes.push_back(left_out + ": " + e.what() +
                    ". Název změňte v aplikaci Access a import zopakujte.");
    return false;
  }
}

// The type the inventory keeps a Jet column in; empty when it has none.
std::string JetTypeName(const JetColumnDef& c) {
  // A Text column keeps its declared size, so size 50 becomes TEXT(50). Long and Complex both map
  // to LONG, and Binary and Ole both map to OLE. Unknown yields an empty string, which the caller
  // turns into a note, dropping the column.
  switch (c.type) {
    case JetType::Bool: return "BIT";
    case JetType::Byte: return "BYTE";
    case JetType::Short: return "SHORT";
    case JetType::Long:
    case JetType::Complex: return "LONG";
    // Decimals share the numeric storage of currency: whole values stay exact integers.
    case JetType::Money:
    case JetType::Decimal: return "CURRENCY";
    case JetType::Single: return "SINGLE";
    case JetType::Double: return "DOUBLE";
    case JetType::DateTime: return "DATETIME";
    case JetType::Text: return "TEXT(" + std::to_string(c.size) + ")";
    case JetType::Memo: return "MEMO";
    case JetType::Guid: return "TEXT(38)";
    case JetType::Binary:
    case JetType::Ole: return "OLE";
    case JetType::Unknown: return {};
  }
  return {};
}

// Compares only the first seven characters, ignoring case, so "SQLITE_x" is reserved too. A name
// shorter than seven characters is compared whole and never matches.
bool ReservedName(std::string_view name) {
  return text::EqualsIgnoreAsciiCase(name.substr(0, 7), "sqlite_");
}

// Runs exactly one statement: a text that holds more than one is refused unrun.
void Exec(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
  if (rc != SQLITE_OK) {
    throw ImportError("Zápis evidence selhal (" + std::string(sqlite3_errmsg(db)) + ").");
  }
  // A null statement means the text held no statement at all. Any character other than spaces,
  // tabs and line breaks after the first statement means a second one follows. In both cases the
  // text is refused before anything is stepped.
  if (st == nullptr || std::string_view(tail).find_first_not_of(" \t\r\n") != std::string_view::npos) {
    sqlite3_finalize(st);
    throw ImportError("Zápis evidence selhal (příkaz není jediný).");
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    throw ImportError("Zápis evidence selhal (" + std::string(sqlite3_errmsg(db)) + ").");
  }
}

// A decimal text as the engine keeps it: whole numbers exactly, others as the nearest
// double. Returns false when more than 15 significant digits had to be rounded.
bool BindDecimal(sqlite3_stmt* st, int index, const std::string& text) {
  // The leading minus is set aside and put back at bind time. Trailing zeros of the fraction and
  // leading zeros of the whole part (keeping one digit) are stripped before digits are counted.
  std::string_view s = text;
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  // Up to 18 whole digits always fit a signed 64-bit integer. So "-00120.000" becomes the exact
  // integer -120.
  if (fraction.empty() && whole.size() <= 18) {
    std::int64_t v = std::strtoll(std::string(whole).c_str(), nullptr, 10);
    sqlite3_bind_int64(st, index, negative ? -v : v);
    return true;
  }
  // Counting significant digits: "-12.345" gives 2 + 3 = 5. For "0.000123" the whole part is "0",
  // so the fraction's leading zeros are skipped, giving 3. More than 15 means the double could not
  // keep every digit.
  std::size_t significant = whole == "0" ? 0 : whole.size();
  if (significant == 0) {
    std::size_t lead = fraction.find_first_not_of('0');
    significant = lead == std::string_view::npos ? 0 : fraction.size() - lead;
  } else {
    significant += fraction.size();
  }
  // The untrimmed text, sign included, is what gets parsed for the double.
  sqlite3_bind_double(st, index, std::strtod(text.c_str(), nullptr));
  return significant <= 15;
}

// Per-table counts of values stored other than as read. Each nonzero count becomes one note after
// the table is written.
struct ValueCounts {
  std::int64_t dates_out_of_range = 0;
  std::int64_t rounded = 0;
};

// Owns one prepared insert for one table and finalizes it on destruction. Copying is deleted, so
// the statement is finalized exactly once.
class TableWriter {
 public:
  TableWriter(sqlite3* db, const std::string& sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr);
    if (rc != SQLITE_OK) throw ImportError("Zápis evidence selhal (" + std::string(sqlite3_errmsg(db)) + ").");
  }
  ~TableWriter() { sqlite3_finalize(st_); }
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Binds parameter i+1 from the row's column carried[i], so parameters follow the column order of
  // the caller's insert. Text and blobs are bound without a copy. This holds because the statement
  // is stepped and reset before Write returns, while the row still exists.
  void Write(const std::vector<JetValue>& row, const std::vector<int>& carried,
             ValueCounts& counts, const std::string& table) {
    for (std::size_t i = 0; i < carried.size(); ++i) {
      const JetValue& v = row[static_cast<std::size_t>(carried[i])];
      int p = static_cast<int>(i) + 1;
      switch (v.kind) {
        case JetValue::Null:
          sqlite3_bind_null(st_, p);
          break;
        case JetValue::Integer:
          sqlite3_bind_int64(st_, p, v.integer);
          break;
        case JetValue::Real:
          sqlite3_bind_double(st_, p, v.real);
          break;
        case JetValue::Date: {
          // A non-finite or out-of-range day number is stored as NULL and counted, rather than
          // failing the row.
          if (!std::isfinite(v.real) || v.real < kFirstJetDay || v.real >= kLastJetDay) {
            ++counts.dates_out_of_range;
            sqlite3_bind_null(st_, p);
            break;
          }
          text::DateTime d(v.real);
          if (d.Parts().year > 9999) {  // the last millisecond rounded into year 10000
            ++counts.dates_out_of_range;
            sqlite3_bind_null(st_, p);
            break;
          }
          // As the dataset layer stores date-times: the time only when there is one.
          iso_ = d.HasTime() ? d.ToIso() : d.ToIsoDate();
          sqlite3_bind_text(st_, p, iso_.data(), static_cast<int>(iso_.size()), SQLITE_TRANSIENT);
          break;
        }
        case JetValue::Decimal:
          if (!BindDecimal(st_, p, v.bytes)) ++counts.rounded;
          break;
        case JetValue::Text:
          sqlite3_bind_text64(st_, p, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        case JetValue::Blob:
          if (v.bytes.empty()) {
            sqlite3_bind_zeroblob(st_, p, 0);  // empty, not NULL
          } else {
            sqlite3_bind_blob64(st_, p, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
          }
          break;
      }
    }
    int rc = sqlite3_step(st_);
    // Reset right after the step, whatever its result, so the statement can be bound again for the
    // next row.
    sqlite3_reset(st_);
    if (rc != SQLITE_DONE) {
      throw ImportError("Řádek tabulky " + Quoted(table) + " nelze zapsat (" +
                        std::string(sqlite3_errmsg(db_)) + ").");
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  std::string iso_;
};

// Keeps the watcher of the child informed while the engine works on one long statement
// (an index over many rows).
struct Heartbeat {
  // Only the progress watcher is called. The row counts are kept up by the scanning loop, and Beat
  // just reports them.
  ImportProgress* progress = nullptr;
  std::int64_t table_rows = 0;
  std::int64_t all_rows = 0;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

  // Reports at most once every 100 milliseconds unless forced. With no watcher it does nothing.
  void Beat(bool force = false) {
    if (!progress) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    progress->Rows(table_rows, all_rows);
  }
  // Returning 0 lets the engine go on; a nonzero return would interrupt the running statement.
  static int OnEngineProgress(void* self) {
    static_cast<Heartbeat*>(self)->Beat();
    return 0;
  }
};

}  // namespace

// Sums the rows of the tables in the result. Skipped tables are never added, so they count for
// nothing.
std::int64_t ImportResult::Rows() const {
  std::int64_t n = 0;
  for (const TableResult& t : tables) n += t.rows;
  return n;
}

int ImportResult::Indexes() const {
  int n = 0;
  for (const TableResult& t : tables) n += t.indexes;
  return n;
}

ImportResult ConvertJetFile(JetSource& jet, data::Connection& target, ImportProgress* progress) {
  ImportResult result;
  result.jet_version = jet.Version();
  // The code page is reported only for version 3 files and is 0 otherwise.
  result.code_page = jet.Version() == 3 ? jet.CodePage() : 0;
  result.code_page_overridden = jet.CodePageOverridden();

  const JetCatalog& catalog = jet.Catalog();
  std::vector<JetTableDef> defs;
  std::int64_t all_expected = 0;
  // Every table definition is read up front, so the expected total of rows can be given to Begin
  // before any table is written.
  for (const std::string& name : catalog.tables) {
    defs.push_back(jet.Table(name));
    all_expected += defs.back().rows;
  }

  sqlite3* db = target.Handle();
  // The file is ours alone until it is put in place, and a failed import is thrown
  // away whole: no journal, no waiting for the disk (the caller syncs once at the end).
  for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF",
                             "PRAGMA locking_mode=EXCLUSIVE", "PRAGMA cache_size=-32768"})
    Exec(db, pragma);

  Heartbeat beat;
  beat.progress = progress;
  // The engine calls the handler about every 20000 virtual-machine instructions. That keeps
  // progress moving during an index build that runs as one statement. The handler points at beat
  // until it is cleared after the table loop.
  sqlite3_progress_handler(db, 20000, &Heartbeat::OnEngineProgress, &beat);
  if (progress) progress->Begin(static_cast<int>(defs.size()), all_expected);

  int required = 0, defaults = 0;
  // Tables and indexes share one set of names in the inventory file.
  std::set<std::string> index_names;
  // Seeded with the folded table names, so no index can take a table's name.
  for (const JetTableDef& def : defs) index_names.insert(text::FoldCase(def.name));
  for (std::size_t ti = 0; ti < defs.size(); ++ti) {
    const JetTableDef& def = defs[ti];
    if (progress) progress->Table(static_cast<int>(ti), def.name, def.rows);
    beat.table_rows = 0;
    // Reserved names are noted with their own advice before the general name check is tried.
    if (ReservedName(def.name)) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": názvy začínající „sqlite_“ si vyhrazuje databázový stroj; "
                             "tabulku přejmenujte v aplikaci Access a import zopakujte.");
      continue;
    }
    if (!Acceptable(def.name, "Tabulka " + Quoted(def.name) + " nebyla převedena", result.notes))
      continue;

    // Columns, with the table's key where the inventory can declare it on a column.
    const JetIndexDef* primary = nullptr;
    // If several indexes are marked primary, the last one wins.
    for (const JetIndexDef& x : def.indexes) {
      if (x.primary) primary = &x;
    }
    int autonumber = -1;
    // Only the first autonumber column is used.
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
      if (def.columns[c].autonumber) {
        autonumber = static_cast<int>(c);
        break;
      }
    }
    bool key_on_column = false;
    std::vector<data::JetColumn> columns;
    std::vector<int> carried;
    std::vector<bool> is_carried(def.columns.size(), false);
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
      const JetColumnDef& col = def.columns[c];
      if (!Acceptable(col.name, "Sloupec " + Quoted(def.name + "." + col.name) + " nebyl převeden",
                      result.notes))
        continue;
      std::string type = JetTypeName(col);
      if (type.empty()) {
        result.notes.push_back("Sloupec " + Quoted(def.name + "." + col.name) + ": typ č. " +
                               std::to_string(col.raw_type) +
                               " tento program neumí uložit; sloupec nebyl převeden.");
        continue;
      }
      // The column is the sole key when the primary key has exactly one key column and it is this
      // one.
      bool sole_key = primary && primary->keys.size() == 1 &&
                      primary->keys[0].column == static_cast<int>(c);
      // An autonumber column always becomes COUNTER, but it declares the key only when it is also
      // the sole key. A primary key on another column is left to the index loop below.
      if (static_cast<int>(c) == autonumber) {
        type = "COUNTER";  // the autoincrement key; ids keep their values
        key_on_column = key_on_column || sole_key;
      } else if (sole_key && autonumber < 0) {
        // A whole-number key numbers new rows itself (a new code of a code list added
        // from a form); the rows of the file keep their values.
        const bool whole = type == "LONG" || type == "SHORT" || type == "BYTE";
        // For example, a Short key becomes COUNTER, while a Text key of size 10 becomes "TEXT(10)
        // PRIMARY KEY".
        type = whole ? std::string("COUNTER") : type + " PRIMARY KEY";
        key_on_column = true;
      }
      // Only columns that are carried over are counted. The totals cover the whole file and are
      // reported once at the end.
      if (col.required) ++required;
      if (col.has_default) ++defaults;
      columns.push_back({col.name, type});
      carried.push_back(static_cast<int>(c));
      is_carried[c] = true;
    }
    // A table with no column left is skipped with a note, and nothing is created for it.
    if (columns.empty()) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": žádný její sloupec nelze uložit; tabulka nebyla převedena.");
      continue;
    }
    // Goes through Exec, so the generated text must hold exactly one statement.
    Exec(db, data::sql::Translate(data::CreateTableSql(def.name, columns)));

    // Columns follow the order of columns, which is the order of carried, so placeholder i+1 gets
    // carried[i]. For example, two columns give "values (?,?)".
    std::string insert = "insert into " + Bracket(def.name) + " (";
    std::string params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      insert += (i ? "," : "") + Bracket(columns[i].name);
      params += i ? ",?" : "?";
    }
    insert += ") values (" + params + ")";

    TableResult tr;
    tr.name = def.name;
    tr.source_rows = def.rows;
    ValueCounts counts;
    JetValueFaults faults;
    {
      // The writer lives inside the block, so its statement is finalized right after the commit
      // and before indexes are built. Begin and commit wrap all rows of one table in one
      // transaction.
      TableWriter writer(db, insert);
      Exec(db, "begin");
      jet.ScanRows(
          def.name,
          [&](const std::vector<JetValue>& row) {
            writer.Write(row, carried, counts, def.name);
            ++tr.rows;
            ++beat.table_rows;
            ++beat.all_rows;
            // Every 256 rows the loop asks for a beat, which still waits 100 ms between reports.
            if ((tr.rows & 255) == 0) beat.Beat();
          },
          faults);
      Exec(db, "commit");
    }
    // Forced, so the table's final count is reported even when less than 100 ms has passed.
    beat.Beat(true);

    // Indexes after the rows: building them once is faster than keeping them up.
    if (primary && key_on_column) ++tr.indexes;
    for (const JetIndexDef& x : def.indexes) {
      if (x.primary && key_on_column) continue;
      bool complete = true;
      std::string keys;
      // An index is dropped if any key column was left out. This check comes before the name
      // check, so an index over a dropped column gets this note even when its own name is fine.
      for (const JetIndexKey& k : x.keys) {
        if (!is_carried[static_cast<std::size_t>(k.column)]) {
          complete = false;
          continue;
        }
        if (!keys.empty()) keys += ", ";
        keys += Bracket(def.columns[static_cast<std::size_t>(k.column)].name);
        if (k.descending) keys += " desc";
      }
      if (!complete) {
        result.notes.push_back("Index " + Quoted(def.name + "." + x.name) +
                               ": obsahuje nepřevedený sloupec, nebyl vytvořen.");
        continue;
      }
      if (!Acceptable(x.name, "Index " + Quoted(def.name + "." + x.name) + " nebyl vytvořen",
                      result.notes))
        continue;
      // Index names are shared by the whole file; Jet's belong to their table.
      std::string base = def.name + "_" + x.name;
      // A table named "sqlite" with an index "x" would give "sqlite_x", so it becomes "_sqlite_x".
      if (ReservedName(base)) base = "_" + base;
      std::string name = base;
      // Names are compared folded. If "Obce_Nazev" is taken, the loop tries "Obce_Nazev_2", then
      // "Obce_Nazev_3", and so on.
      for (int n = 2; index_names.count(text::FoldCase(name)); ++n) name = base + "_" + std::to_string(n);
      std::string sql = std::string("create ") + (x.unique ? "unique " : "") + "index " +
                        Bracket(name) + " on " + Bracket(def.name) + " (" + keys + ")";
      // An index the engine refuses, such as a unique index over duplicate values, becomes a note.
      // Its name is recorded only after it succeeds.
      try {
        Exec(db, data::sql::Translate(sql));
        index_names.insert(text::FoldCase(name));
        ++tr.indexes;
      } catch (const Error& e) {
        result.notes.push_back("Index " + Quoted(def.name + "." + x.name) +
                               " nebyl vytvořen: " + e.what());
      }
    }

    if (counts.dates_out_of_range) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": data mimo rozsah 1. 1. 100 až 31. 12. 9999 uložena jako "
                             "prázdná" + Times(counts.dates_out_of_range) + ".");
    }
    if (counts.rounded) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": částky a desetinná čísla s více než 15 platnými číslicemi "
                             "zaokrouhlena" + Times(counts.rounded) + ".");
    }
    if (faults.replaced_characters) {
      // For a version 3 file the note names the code page that lacked the characters. Otherwise it
      // speaks of invalid Unicode.
      std::string what = jet.Version() == 3 ? "znaky, které kódová stránka " +
                                                  std::to_string(jet.CodePage()) + " nezná,"
                                            : "neplatné znaky Unicode";
      result.notes.push_back("Tabulka " + Quoted(def.name) + ": " + what +
                             " nahrazeny znakem „\xEF\xBF\xBD“" +
                             Times(faults.replaced_characters) + ".");
    }
    if (faults.damaged_long_values) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": poškozené dlouhé texty nebo binární hodnoty, uložena jen "
                             "čitelná část" + Times(faults.damaged_long_values) + ".");
    }
    if (faults.damaged_rows) {
      result.notes.push_back("Tabulka " + Quoted(def.name) +
                             ": poškozené řádky nebo hodnoty, vynechány nebo uloženy jako "
                             "prázdné" + Times(faults.damaged_rows) + ".");
    }
    // A difference between the rows read and the rows the definition declares is noted but does
    // not fail the import.
    if (tr.rows != def.rows) {
      result.notes.push_back("Tabulka " + Quoted(def.name) + ": přečteno " +
                             std::to_string(tr.rows) + " řádků, definice tabulky jich uvádí " +
                             std::to_string(def.rows) + ".");
    }
    result.tables.push_back(std::move(tr));
  }
  // Cleared so the engine no longer calls into beat, which ends at return.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);

  // Lists at most the first ten names. With twelve names, ten are shown, followed by " …".
  auto list = [](const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) s += (i ? ", " : "") + Quoted(names[i]);
    if (names.size() > 10) s += " …";
    return s;
  };
  if (!catalog.linked_tables.empty()) {
    result.notes.push_back("Propojené tabulky" + Times(static_cast<std::int64_t>(catalog.linked_tables.size())) +
                           " " + list(catalog.linked_tables) +
                           ": jejich data leží v jiném souboru; propojte je znovu v nastavení "
                           "evidence.");
  }
  if (!catalog.queries.empty()) {
    result.notes.push_back("Uložené dotazy" + Times(static_cast<std::int64_t>(catalog.queries.size())) +
                           " " + list(catalog.queries) +
                           ": dotazy se nepřevádějí, evidence pracuje jen s tabulkami.");
  }
  if (catalog.forms + catalog.reports + catalog.macros + catalog.modules > 0) {
    result.notes.push_back("Formuláře (" + std::to_string(catalog.forms) + "), sestavy (" +
                           std::to_string(catalog.reports) + "), makra (" +
                           std::to_string(catalog.macros) + ") a moduly (" +
                           std::to_string(catalog.modules) +
                           ") aplikace Access se nepřevádějí: evidence je nepoužívá.");
  }
  if (catalog.relationships > 0) {
    result.notes.push_back("Vztahy mezi tabulkami" + Times(catalog.relationships) +
                           ": pravidla referenční integrity se nepřevádějí, data ano.");
  }
  // These totals cover every converted table, not one table.
  if (required > 0) {
    result.notes.push_back("Povinné vyplnění sloupců" + Times(required) +
                           ": pravidlo se nepřevádí, převedená data ano.");
  }
  if (defaults > 0) {
    result.notes.push_back("Výchozí hodnoty sloupců" + Times(defaults) +
                           ": nepřevádějí se, nové záznamy je nedostanou.");
  }
  if (progress) progress->End();
  return result;
}

}  // namespace evidor::import
