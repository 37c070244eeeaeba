#include "tools/import/server_import.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/text/text.h"

namespace evidor::import {

namespace {

// "[name]" with "]" doubled, as statements of the layer read it.
std::string Bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// 'text' with apostrophes doubled (a table name read from the file's own catalogue).
std::string SqlText(const std::string& value) {
  // For example, O'Brien becomes 'O''Brien'.
  std::string out = "'";
  for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Last path component, or the whole path when it has no slash: "/data/Obce.mdb" gives "Obce.mdb".
std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct SourceColumn {
  std::string name;
  std::string declared;
  bool not_null = false;
  std::string default_value;  // as the file declares it; kept only when a plain literal
  int pk = 0;
};

struct SourceIndex {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;
};

// Reads one statement's rows of text (pragmas of the file).
std::vector<std::vector<std::string>> Rows(sqlite3* db, const std::string& sql) {
  // A NULL column reads as an empty string, so a column with no default ends up with an empty
  // default_value. Stepping stops at the first result that is not a row.
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::string e = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    throw ImportError("Evidenci nelze číst (" + e + ").");
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return out;
}

// A default the server reads the same way: a number or a quoted text.
bool PlainLiteral(const std::string& v) {
  // Quoted text passes without looking inside; otherwise the whole string must parse as a double,
  // so "0" and "12.5" pass but "Date()" fails. An empty string is never plain.
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return true;
  if (v.empty()) return false;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

// PostgreSQL's hex bytea text: bytes 00 ff 10 give "\x00ff10".
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A value of the file in the server's text form; nullopt for null and for a value the
// column's kind cannot read (counted in `unreadable`).
std::optional<std::string> ServerText(data::Field& f, int& unreadable) {
  // The order of the tests matters: ftDate is checked before the general date kinds, so plain
  // dates keep only the date part. to_chars writes the shortest round-trip form with a '.',
  // whatever the locale, so 12.5 gives "12.5".
  if (f.IsNull()) return std::nullopt;
  data::FieldType k = f.DataType();
  try {
    if (data::IsWholeNumberKind(k)) return std::to_string(f.AsLargeInt());
    if (k == data::ftFloat || k == data::ftCurrency || k == data::ftBCD) {
      char buf[40];
      auto r = std::to_chars(buf, buf + sizeof buf, f.AsFloat());
      return std::string(buf, r.ptr);
    }
    if (k == data::ftBoolean) return std::string(f.AsBoolean() ? "t" : "f");
    if (k == data::ftDate) return f.AsDateTime().ToIsoDate();
    if (data::IsDateKind(k)) return f.AsDateTime().ToIso();
    if (data::IsBinaryKind(k)) return Hex(f.AsString());
    return f.AsString();
  } catch (const data::ConversionError&) {
    ++unreadable;
    return std::nullopt;
  }
}

}  // namespace

// The kind is the text before the first ';', with spaces trimmed; the connection string is
// everything after it, untrimmed. For example, " postgresql ;" is accepted with an empty conninfo,
// and a path without ';' is never a server target.
bool IsServerTarget(const std::string& target, std::string* conninfo) {
  std::size_t semi = target.find(';');
  if (semi == std::string::npos) return false;
  std::string kind = target.substr(0, semi);
  while (!kind.empty() && kind.back() == ' ') kind.pop_back();
  while (!kind.empty() && kind.front() == ' ') kind.erase(0, 1);
  if (!text::EqualsIgnoreAsciiCase(kind, "PostgreSQL")) return false;
  if (conninfo) *conninfo = target.substr(semi + 1);
  return true;
}

void CopyInventoryToServer(data::Connection& from, data::Connection& to, ImportResult& result,
                           ImportProgress* progress, const std::function<bool()>& cancelled) {
  sqlite3* db = from.Handle();
  struct Plan {
    std::string name;
    std::int64_t rows = 0;
  };
  std::vector<Plan> plan;
  std::int64_t all = 0;
  for (const std::string& name : from.TableNames()) {
    auto kind = Rows(db, "select sql from sqlite_master where type='table' and name=" +
                             SqlText(name));
    // A table whose stored SQL starts with CREATE VIRTUAL is skipped with a note and gets no plan
    // entry.
    if (!kind.empty() && text::Upper(kind[0][0]).rfind("CREATE VIRTUAL", 0) == 0) {
      result.notes.push_back("Propojená tabulka " + name +
                             " nebyla přenesena; na serveru ji propojte znovu.");
      continue;
    }
    // Counting every table before copying lets progress->Begin receive both the table count and
    // the total number of rows up front.
    data::Dataset count(&from);
    count.SetCommandText("select count(*) from " + Bracketed(name));
    count.Open();
    Plan p{name, count.Fields(0).AsLargeInt()};
    all += p.rows;
    plan.push_back(std::move(p));
  }
  if (progress) progress->Begin(static_cast<int>(plan.size()), all);
  std::int64_t done_all = 0;
  for (std::size_t t = 0; t < plan.size(); ++t) {
    const std::string& name = plan[t].name;
    if (progress) progress->Table(static_cast<int>(t), name, plan[t].rows);
    std::vector<SourceColumn> columns;
    for (const auto& r : Rows(db, "PRAGMA table_info(" + Quoted(name) + ")")) {
      SourceColumn c;
      c.name = r[1];
      c.declared = r[2];
      c.not_null = r[3] == "1";
      c.default_value = r[4];
      c.pk = std::atoi(r[5].c_str());
      columns.push_back(std::move(c));
    }
    data::Dataset rows(&from);
    rows.SetCommandText("select * from " + Bracketed(name));
    rows.Open();
    // The check is needed because columns[i] is paired with Fields(i) below, for both the DDL and
    // the row copy.
    if (rows.FieldCount() != static_cast<int>(columns.size()))
      throw ImportError("Tabulku " + name + " nelze číst.");

    // The table: columns with the server's types, the key, constraints that carry.
    std::string ddl = "create table " + Quoted(name) + " (";
    std::vector<std::string> key, names;
    int pk_count = 0;
    for (const SourceColumn& c : columns) pk_count += c.pk > 0;
    for (int i = 0; i < rows.FieldCount(); ++i) {
      const SourceColumn& c = columns[static_cast<std::size_t>(i)];
      data::Field& f = rows.Fields(i);
      if (i) ddl += ", ";
      // The server type comes from the opened field's kind and size, not from the declared text.
      ddl += Quoted(c.name) + " " + data::ServerTypeForKind(f.DataType(), f.Size());
      // Key columns get no "not null", since the primary key already requires it.
      if (c.not_null && c.pk == 0) ddl += " not null";
      // Autoincrement columns never take a default from the file; a default that is not a plain
      // literal is left out and reported in a note.
      if (!c.default_value.empty() && f.DataType() != data::ftAutoInc) {
        if (PlainLiteral(c.default_value)) {
          ddl += " default " + c.default_value;
        } else {
          result.notes.push_back("Tabulka " + name + ", sloupec " + c.name +
                                 ": výchozí hodnota " + c.default_value + " nebyla přenesena.");
        }
      }
      names.push_back(c.name);
    }
    // Sorting by pk position keeps a composite key in key order: pk 2 on A and pk 1 on B gives
    // primary key ("B","A").
    std::vector<std::pair<int, std::string>> pk;
    for (const SourceColumn& c : columns)
      if (c.pk > 0) pk.emplace_back(c.pk, c.name);
    std::sort(pk.begin(), pk.end());
    // Counts the primary key as one index, then one for each index created below; the result
    // reports it in tr.indexes.
    int indexes = 0;
    if (!pk.empty()) {
      ddl += ", primary key (";
      for (std::size_t k = 0; k < pk.size(); ++k) ddl += (k ? "," : "") + Quoted(pk[k].second);
      ddl += ")";
      ++indexes;
    }
    ddl += ")";
    // The table must exist on the server before its rows are streamed into it.
    to.ExecuteNative(ddl);

    // The rows, streamed.
    TableResult tr;
    tr.name = name;
    tr.source_rows = plan[t].rows;
    std::vector<int> unreadable(columns.size(), 0);
    // The open dataset already stands on the first row, so the first call reads it and each later
    // call advances first. Returning false at Eof ends the copy.
    bool first = true;
    std::int64_t copied = 0;
    tr.rows = to.CopyIntoServerTable(name, names, [&](std::vector<std::optional<std::string>>& row) {
      if (first) {
        first = false;
      } else {
        rows.Next();
      }
      if (rows.Eof()) return false;
      for (int i = 0; i < rows.FieldCount(); ++i)
        row.push_back(ServerText(rows.Fields(i), unreadable[static_cast<std::size_t>(i)]));
      // Every 1000 rows the copy polls for cancelling and reports progress. The throw unwinds out
      // of CopyIntoServerTable to ImportToServer, which drops the staging schema.
      if (++copied % 1000 == 0) {
        if (cancelled && cancelled()) throw ImportError("Import byl přerušen.");
        if (progress) progress->Rows(copied, done_all + copied);
      }
      return true;
    });
    // Uses the count the server copy reports, not the planned count.
    done_all += tr.rows;
    if (progress) progress->Rows(tr.rows, done_all);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (unreadable[i] > 0)
        result.notes.push_back("Tabulka " + name + ", sloupec " + columns[i].name + ": " +
                               std::to_string(unreadable[i]) +
                               " hodnot neodpovídalo typu sloupce a zůstaly prázdné.");
    }

    // Indexes and unique keys other than the primary key.
    for (const auto& idx : Rows(db, "PRAGMA index_list(" + Quoted(name) + ")")) {
      // Column 3 of index_list is the origin; key indexes ("pk") are skipped because the primary
      // key was declared above, while unique constraints come back as unique indexes.
      if (idx.size() < 4 || idx[3] == "pk") continue;
      SourceIndex si;
      si.name = idx[1];
      si.unique = idx[2] == "1";
      for (const auto& col : Rows(db, "PRAGMA index_info(" + Quoted(si.name) + ")"))
        si.columns.push_back(col[2]);
      if (si.columns.empty()) continue;
      // SQLite's automatic index names are replaced by table_N, where N is the running index count
      // plus one: with a key and one unnamed unique constraint, CisDruh gets "CisDruh_2".
      std::string index_name = si.name.rfind("sqlite_", 0) == 0
                                   ? name + "_" + std::to_string(indexes + 1)
                                   : si.name;
      std::string sql = std::string("create ") + (si.unique ? "unique " : "") + "index " +
                        Quoted(index_name) + " on " + Quoted(name) + " (";
      for (std::size_t k = 0; k < si.columns.size(); ++k)
        sql += (k ? "," : "") + Quoted(si.columns[k]);
      to.ExecuteNative(sql + ")");
      ++indexes;
    }
    tr.indexes = indexes;
    result.tables.push_back(std::move(tr));
  }
  if (progress) progress->End();
}

ImportResult ImportToServer(const ServerImportOptions& options, ImportProgress* progress) {
  // Each check raises ImportError before the server is contacted.
  const std::string& source = options.file.source;
  if (source.empty()) throw ImportError("Není zadán soubor, který se má převést.");
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) throw ImportError("Soubor " + source + " neexistuje.");
  if (!S_ISREG(st.st_mode)) throw ImportError(source + " není soubor.");
  FileKind kind = KindOf(source);
  if (kind == FileKind::Unreadable) throw ImportError("Soubor " + source + " nelze číst.");
  if (kind == FileKind::Other)
    throw ImportError("Soubor " + source + " není databáze Access (Jet) ani evidence.");
  // The default is the file name cut at its first '.': "Obce.jet.mdb" gives "Obce", and ".mdb"
  // gives an empty name, which is refused below.
  std::string schema = options.schema;
  if (schema.empty()) {
    schema = NameOf(source);
    schema = schema.substr(0, schema.find('.'));
  }
  if (schema.empty()) throw ImportError("Zadejte název evidence na serveru volbou --schema.");
  // PostgreSQL identifiers hold at most 63 bytes; size() counts bytes, so Czech letters count
  // double.
  if (schema.size() > 63)
    throw ImportError("Název evidence " + schema + " je pro databázový server příliš dlouhý.");
  const std::string nothing = " Na serveru nic nevzniklo.";
  // A DataError, such as a server that does not answer, is turned into an ImportError here, before
  // any conversion work is done.
  try {
    if (!options.file.force && data::Connection::ServerInventoryExists(options.conninfo, schema))
      throw ImportError("Evidence " + schema +
                        " na databázovém serveru již existuje; nahradit ji lze volbou --force.");
  } catch (const data::DataError& e) {
    throw ImportError(std::string(e.what()) + nothing);
  }

  // A Jet file goes through the file import first, into a directory of its own.
  ImportResult result;
  std::filesystem::path work;
  std::string file = source;
  // mkdtemp fills in the XXXXXX of the template. force is switched off because the target lies in
  // a brand-new directory. If the conversion fails, the directory is removed and the exception is
  // rethrown as it came.
  if (kind == FileKind::Jet) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "evidor-import-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw ImportError("Nelze vytvořit dočasnou složku." + nothing);
    work = tmpl;
    ImportOptions o = options.file;
    o.force = false;
    o.target = (work / "inventory.mdb").string();
    try {
      result = ImportInventory(o, progress);
    } catch (...) {
      std::error_code ec;
      std::filesystem::remove_all(work, ec);
      throw;
    }
    // The server copy now reads the converted file; result keeps the conversion's details, such as
    // jet_version.
    file = result.target;
  }
  // Removes the working directory on every way out from here, exceptions included; for a source
  // that is not Jet, dir is empty and nothing is removed.
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  } cleanup{work};

  // The process id plus the clock modulo 1000000 keeps concurrent runs on distinct staging
  // schemas.
  const std::string staging = "evidor_import_" + std::to_string(::getpid()) + "_" +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  // The staging schema is dropped on failure only once its creation has succeeded.
  bool staged = false;
  try {
    data::Connection from;
    from.OpenFile(file);
    data::Connection::CreateServerInventory(options.conninfo, staging, true);
    staged = true;
    data::Connection to;
    to.OpenServer(options.conninfo, staging);
    // Table results from the Jet conversion are replaced by those of the server copy, while its
    // notes are kept.
    result.tables.clear();
    CopyInventoryToServer(from, to, result, progress, options.file.cancelled);
    to.Close();
    // Publishing comes last, so the schema name appears only after every table has been copied.
    data::Connection::PublishServerInventory(options.conninfo, staging, schema, options.file.force);
  } catch (const std::exception& e) {
    if (staged) {
      try {
        // A failure to drop is swallowed so that the original error is the one reported.
        data::Connection::DropServerInventory(options.conninfo, staging);
      } catch (...) {
      }
    }
    std::string message = e.what();
    // A cancelled import keeps its own message, with only the suffix added.
    if (message.rfind("Import byl přerušen", 0) == 0) throw ImportError(message + nothing);
    throw ImportError("Evidenci " + source + " se nepodařilo přenést na server: " + message +
                      nothing);
  }
  result.source = source;
  result.target = "evidence " + schema + " na databázovém serveru (schéma " + schema + ")";
  // Fields that described a file target of the Jet conversion are replaced or cleared here.
  result.kept_original.clear();
  return result;
}

}  // namespace evidor::import
