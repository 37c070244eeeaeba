/*
 * Opens a table that an inventory links in from another source and presents it as named, typed
 * columns plus rows of cells that can be read and, where the format allows, updated, inserted and
 * removed. OpenLinkSource classifies the provider string with LinkKindOf and builds a SQLite
 * inventory reader, a dBase file reader or an .xls sheet reader, or hands over to the server and
 * ODBC openers. Each reader fills the base class's column list in its constructor, and each row
 * carries a number that Update and Remove later use to find the record again. The inventory reader
 * holds its database handle for its whole life, the dBase reader reopens its file on every call,
 * and the Excel reader keeps its workbook open but refuses edits. Stream reads everything through
 * ReadAll and then hands the rows out one by one.
 */
#include "platform/data/link_source.h"

// dBase and Excel readers come with their libraries; a build without them (Windows)
// links inventories only.
#if __has_include(<freexl.h>) && __has_include(<shapefil.h>)
#define EVIDOR_FILE_LINKS 1
#include <freexl.h>
#include <shapefil.h>
#endif
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/data/data_internal.h"
#include "platform/data/link_remote.h"
#include "platform/error.h"
#include "platform/text/text.h"

namespace evidor::data {
namespace {

// True only for an existing regular file; a directory or a failed stat gives false, so a missing
// path gets the source's own message before any library tries to open it.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares byte by byte after tolower, so only ASCII letters fold; the unsigned char cast keeps
// bytes above 127 defined for tolower. An empty prefix always matches, and "dbase 5.0" matches
// "dBase".
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Quotes an SQL identifier by doubling every inner double quote, e.g. a"b becomes "a""b"; table
// and column names are spliced into the statement text, since they cannot be bound.
std::string DoubleQuoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// ---- another inventory of this platform ---------------------------------------------

class InventorySource : public LinkSource {
 public:
  InventorySource(const std::string& path, const std::string& remote) : remote_(remote) {
    if (!IsFile(path)) throw Error("Propojenou databázi " + path + " nelze otevřít, soubor neexistuje");
    db_ = OpenEngineHandle(path, false);
    sqlite3_stmt* st = nullptr;
    std::string q = "pragma table_info(" + DoubleQuoted(remote) + ")";
    int rc = sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr);
    // Preparation fails when the file is not an SQLite database, so this catches a wrong file, not
    // a wrong table.
    if (rc != SQLITE_OK) {
      CloseEngineHandle(db_);
      throw Error("Propojenou databázi " + path +
                  " nelze číst, není databází evidence (databáze Access převeďte příkazem "
                  "\"evidor import\")");
    }
    int pk_count = 0;
    std::string pk_type;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      LinkColumn c{n ? n : "", t ? t : ""};
      // A positive pk field marks a primary-key column; with a composite key pk_count exceeds one
      // and key_ ends up on the last key column seen.
      if (sqlite3_column_int(st, 5) > 0) {
        ++pk_count;
        key_ = static_cast<int>(columns_.size());
        pk_type = c.declared;
      }
      columns_.push_back(std::move(c));
    }
    sqlite3_finalize(st);
    // A single integer key is the source's record number: shown as a counter here too.
    if (pk_count == 1 && (StartsWithNoCase(pk_type, "INTEGER") || StartsWithNoCase(pk_type, "COUNTER")))
      columns_[static_cast<std::size_t>(key_)].declared = "COUNTER";
    else
      key_ = -1;
    // An empty column list is the only sign of a missing table. The handle is closed here because
    // a throwing constructor never runs the destructor.
    if (columns_.empty()) {
      CloseEngineHandle(db_);
      throw Error("Tabulka " + remote + " v databázi " + path + " neexistuje");
    }
  }
  ~InventorySource() override { CloseEngineHandle(db_); }

  std::vector<LinkRow> ReadAll() override {
    std::vector<LinkRow> rows;
    // The row number comes first, so column i of columns_ is result column i + 1; this number is
    // what Update and Remove take back.
    std::string q = "select _rowid_";
    for (const LinkColumn& c : columns_) q += "," + DoubleQuoted(c.name);
    q += " from " + DoubleQuoted(remote_);
    Stmt s(db_, q);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
      LinkRow row;
      row.rowid = sqlite3_column_int64(s.st, 0);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        int k = static_cast<int>(i) + 1;
        LinkCell cell;
        // The cell kind follows the stored value, not the declared type, so one column may yield
        // both integers and text. The default branch covers TEXT and BLOB alike, read through the
        // blob accessor with an explicit length so inner zero bytes survive.
        switch (sqlite3_column_type(s.st, k)) {
          case SQLITE_INTEGER: cell.kind = LinkCell::Integer; cell.i = sqlite3_column_int64(s.st, k); break;
          case SQLITE_FLOAT: cell.kind = LinkCell::Float; cell.d = sqlite3_column_double(s.st, k); break;
          case SQLITE_NULL: break;
          default:
            cell.kind = LinkCell::Text;
            cell.s.assign(reinterpret_cast<const char*>(sqlite3_column_blob(s.st, k)),
                          static_cast<std::size_t>(sqlite3_column_bytes(s.st, k)));
        }
        row.cells.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    // Any result other than SQLITE_DONE means the read stopped early; the rows gathered so far are
    // dropped with the exception.
    if (rc != SQLITE_DONE) ThrowEngineError(db_, rc, "Propojenou tabulku nelze číst");
    return rows;
  }

  void Update(std::int64_t rowid, const std::vector<LinkCell>& cells) override {
    std::string q = "update " + DoubleQuoted(remote_) + " set ";
    for (std::size_t i = 0; i < columns_.size(); ++i)
      q += (i ? "," : "") + DoubleQuoted(columns_[i].name) + "=?" + std::to_string(i + 1);
    q += " where _rowid_=?" + std::to_string(columns_.size() + 1);
    Stmt s(db_, q);
    Bind(s.st, cells);
    sqlite3_bind_int64(s.st, static_cast<int>(columns_.size() + 1), rowid);
    Run(s.st);
  }

  // Uses the same placeholder scheme as Update and returns the new row number, which matches what
  // ReadAll later reports for that row.
  std::int64_t Insert(const std::vector<LinkCell>& cells) override {
    std::string cols, marks;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      cols += (i ? "," : "") + DoubleQuoted(columns_[i].name);
      marks += (i ? ",?" : "?") + std::to_string(i + 1);
    }
    Stmt s(db_, "insert into " + DoubleQuoted(remote_) + " (" + cols + ") values (" + marks + ")");
    Bind(s.st, cells);
    Run(s.st);
    return sqlite3_last_insert_rowid(db_);
  }

  void Remove(std::int64_t rowid) override {
    // A row number that no longer exists deletes nothing and still counts as success.
    Stmt s(db_, "delete from " + DoubleQuoted(remote_) + " where _rowid_=?1");
    sqlite3_bind_int64(s.st, 1, rowid);
    Run(s.st);
  }

 private:
  // Finalizes its statement on scope exit, also when Bind or Run throws; on a failed prepare
  // SQLite leaves st null, and finalizing null does nothing.
  struct Stmt {
    Stmt(sqlite3* db, const std::string& q) {
      int rc = sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
      if (rc != SQLITE_OK) ThrowEngineError(db, rc, "Propojenou tabulku nelze použít");
    }
    ~Stmt() { sqlite3_finalize(st); }
    sqlite3_stmt* st = nullptr;
  };
  // Binds position i + 1 for cell i and ignores cells beyond the column count; SQLITE_TRANSIENT
  // makes SQLite copy the text, so the cells need not outlive the statement.
  void Bind(sqlite3_stmt* st, const std::vector<LinkCell>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      int k = static_cast<int>(i) + 1;
      const LinkCell& c = cells[i];
      switch (c.kind) {
        case LinkCell::Null: sqlite3_bind_null(st, k); break;
        case LinkCell::Integer: sqlite3_bind_int64(st, k, c.i); break;
        case LinkCell::Float: sqlite3_bind_double(st, k, c.d); break;
        case LinkCell::Text:
          sqlite3_bind_text(st, k, c.s.data(), static_cast<int>(c.s.size()), SQLITE_TRANSIENT);
      }
    }
  }
  void Run(sqlite3_stmt* st) {
    // These statements return no rows, so one step must end in SQLITE_DONE; a constraint failure
    // shows up here as another code.
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) ThrowEngineError(db_, rc, "Záznam propojené tabulky nelze uložit");
  }
  sqlite3* db_ = nullptr;
  std::string remote_;
  int key_ = -1;
};

// ---- dBase ----------------------------------------------------------------------------

// The .dbf file of a table in a dBase folder (the file name's letter case may differ).
#ifdef EVIDOR_FILE_LINKS
std::string DbfPath(const std::string& folder, const std::string& table) {
  std::string base = folder;
  // Only '/' counts as a separator, so "/data" and "/data/" give the same base.
  if (!base.empty() && base.back() != '/') base += '/';
  std::string name = table;
  // A table name given with its extension in any case, such as "ROADS.DBF", is cut to "ROADS"
  // before the three spellings are tried; other casings, such as ".dBF", are not found.
  if (name.size() > 4 && StartsWithNoCase(name.substr(name.size() - 4), ".dbf"))
    name.resize(name.size() - 4);
  for (const char* ext : {".dbf", ".DBF", ".Dbf"})
    if (IsFile(base + name + ext)) return base + name + ext;
  throw Error("Tabulka " + table + " (soubor dBase) ve složce " + folder + " neexistuje");
}

class DbfSource : public LinkSource {
 public:
  DbfSource(const std::string& folder, const std::string& table) : path_(DbfPath(folder, table)) {
    // path_ always ends in a four-character extension chosen by DbfPath, so cutting four
    // characters gives the sidecar code-page file. Text counts as UTF-8 only when its first line
    // mentions UTF; otherwise, and when the file is missing, it is decoded from CP1250.
    std::string cpg = path_.substr(0, path_.size() - 4) + ".cpg";
    std::ifstream in(cpg);
    std::string page;
    if (in && std::getline(in, page)) utf8_ = page.find("UTF") != std::string::npos ||
                                              page.find("utf") != std::string::npos;
    DBFHandle h = Open("rb");
    int n = DBFGetFieldCount(h);
    for (int i = 0; i < n; ++i) {
      char name[XBASE_FLDNAME_LEN_READ + 1] = {};
      int width = 0, decimals = 0;
      DBFFieldType t = DBFGetFieldInfo(h, i, name, &width, &decimals);
      types_.push_back(t);
      std::string declared;
      switch (t) {
        // A numeric field under ten digits wide fits a 32-bit integer and is declared LONG; a
        // wider one, e.g. width 12, is declared DOUBLE even without decimals.
        case FTInteger: declared = width < 10 ? "LONG" : "DOUBLE"; break;
        case FTDouble: declared = "DOUBLE"; break;
        case FTLogical: declared = "BIT"; break;
        case FTDate: declared = "DATETIME"; break;
        // Character and unrecognised fields become text as wide as the field, or 255 when the
        // width is not positive.
        default: declared = "TEXT(" + std::to_string(width > 0 ? width : 255) + ")";
      }
      columns_.push_back({Decode(name), declared});
    }
    DBFClose(h);
  }

  std::vector<LinkRow> ReadAll() override {
    DBFHandle h = Open("rb");
    std::vector<LinkRow> rows;
    int count = DBFGetRecordCount(h);
    for (int r = 0; r < count; ++r) {
      if (DBFIsRecordDeleted(h, r)) continue;
      LinkRow row;
      // The number is the record index plus one, so skipping deleted records leaves gaps but keeps
      // later numbers stable; the edit methods subtract the one again.
      row.rowid = r + 1;
      for (int f = 0; f < static_cast<int>(types_.size()); ++f) {
        LinkCell cell;
        if (!DBFIsAttributeNULL(h, r, f)) {
          const char* raw = DBFReadStringAttribute(h, r, f);
          std::string v = raw ? raw : "";
          switch (types_[static_cast<std::size_t>(f)]) {
            case FTInteger:
            case FTDouble: {
              double d = DBFReadDoubleAttribute(h, r, f);
              // The declared type chosen in the constructor decides the cell kind; llround turns a
              // stored 3.6 into 4.
              if (columns_[static_cast<std::size_t>(f)].declared == "LONG") {
                cell.kind = LinkCell::Integer;
                cell.i = static_cast<std::int64_t>(std::llround(d));
              } else {
                cell.kind = LinkCell::Float;
                cell.d = d;
              }
              break;
            }
            case FTLogical:
              cell.kind = LinkCell::Integer;
              // Only T, t, Y or y give 1; any other letter, including the unknown marker '?',
              // gives 0.
              cell.i = (v == "T" || v == "t" || v == "Y" || v == "y") ? 1 : 0;
              break;
            case FTDate:
              // A YYYYMMDD value becomes YYYY-MM-DD; a value of any other length leaves the cell
              // null.
              if (v.size() == 8) {
                cell.kind = LinkCell::Text;
                cell.s = v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2);
              }
              break;
            default:
              while (!v.empty() && v.back() == ' ') v.pop_back();
              cell.kind = LinkCell::Text;
              cell.s = Decode(v);
          }
        }
        row.cells.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    DBFClose(h);
    return rows;
  }

  void Update(std::int64_t rowid, const std::vector<LinkCell>& cells) override {
    DBFHandle h = Open("r+b");
    int r = static_cast<int>(rowid - 1);
    // An out-of-range or deleted record is refused, and the handle is closed here because Write,
    // which closes it otherwise, is never reached.
    if (r < 0 || r >= DBFGetRecordCount(h) || DBFIsRecordDeleted(h, r)) {
      DBFClose(h);
      throw Error("Záznam souboru dBase " + path_ + " nebyl nalezen");
    }
    Write(h, r, cells);
  }

  std::int64_t Insert(const std::vector<LinkCell>& cells) override {
    DBFHandle h = Open("r+b");
    // Writing at the current record count appends a new record, so the returned count plus one is
    // the number ReadAll gives it.
    int r = DBFGetRecordCount(h);
    Write(h, r, cells);
    return r + 1;
  }

  void Remove(std::int64_t rowid) override {
    DBFHandle h = Open("r+b");
    // The record is only marked deleted and stays in the file; ReadAll skips it from then on.
    bool ok = DBFMarkRecordDeleted(h, static_cast<int>(rowid - 1), 1);
    DBFClose(h);
    if (!ok) throw Error("Záznam souboru dBase " + path_ + " nelze smazat");
  }

 private:
  DBFHandle Open(const char* mode) {
    DBFHandle h = DBFOpen(path_.c_str(), mode);
    // The second character of the mode tells "r+b" (writing) from "rb" in the message.
    if (!h)
      throw Error("Soubor dBase " + path_ +
                  (mode[1] == '+' ? " nelze otevřít pro zápis" : " nelze otevřít"));
    return h;
  }
  std::string Decode(const std::string& bytes) const {
    return utf8_ ? bytes : text::Cp1250ToUtf8(bytes);
  }
  // Writes every field of record r, closes the file; the first refused value is reported
  // after the file is closed.
  void Write(DBFHandle h, int r, const std::vector<LinkCell>& cells) {
    // Keeps the first field the library refused but goes on writing the rest; fields beyond the
    // given cells keep their old values.
    std::string failed;
    for (int f = 0; f < static_cast<int>(types_.size()) && f < static_cast<int>(cells.size()); ++f) {
      const LinkCell& c = cells[static_cast<std::size_t>(f)];
      bool ok = true;
      if (c.kind == LinkCell::Null) {
        ok = DBFWriteNULLAttribute(h, r, f);
      } else {
        switch (types_[static_cast<std::size_t>(f)]) {
          case FTInteger:
          case FTDouble:
            ok = DBFWriteDoubleAttribute(h, r, f, c.kind == LinkCell::Integer ? static_cast<double>(c.i)
                                                 : c.kind == LinkCell::Float ? c.d
                                                 : std::atof(c.s.c_str()));
            break;
          case FTLogical: {
            // Text is true only as "1" or "T"; a numeric cell is true when either of its number
            // members is non-zero.
            bool on = c.kind == LinkCell::Text ? (c.s == "1" || c.s == "T") : (c.i != 0 || c.d != 0);
            ok = DBFWriteLogicalAttribute(h, r, f, on ? 'T' : 'F');
            break;
          }
          case FTDate: {
            std::string s = c.s;
            // A value such as YYYY-MM-DD loses the separators at positions 4 and 7 and becomes
            // YYYYMMDD; a shorter string is written as given, and a non-text cell writes its empty
            // string.
            if (s.size() >= 10) s = s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
            ok = DBFWriteStringAttribute(h, r, f, s.c_str());
            break;
          }
          default: {
            std::string s = c.kind == LinkCell::Text ? c.s
                            : c.kind == LinkCell::Integer ? std::to_string(c.i)
                                                          : std::to_string(c.d);
            std::string bytes = utf8_ ? s : text::Utf8ToCp1250(s);
            // The library cuts a text longer than the field and reports it as failed.
            ok = DBFWriteStringAttribute(h, r, f, bytes.c_str());
          }
        }
      }
      if (!ok && failed.empty()) failed = columns_[static_cast<std::size_t>(f)].name;
    }
    // Closing writes the changes out; it comes before the throw so a refused value still leaves
    // the other fields saved and the file closed.
    DBFClose(h);
    if (!failed.empty())
      throw Error("Hodnotu pole " + failed + " nelze zapsat do souboru dBase " + path_);
  }

  std::string path_;
  bool utf8_ = false;
  std::vector<DBFFieldType> types_;
};

// ---- Excel ----------------------------------------------------------------------------

class ExcelSource : public LinkSource {
 public:
  ExcelSource(const std::string& path, const std::string& sheet) : path_(path) {
    std::string want = sheet;
    // A sheet named with a trailing '$' matches the worksheet without it, e.g. "Data$" finds
    // "Data".
    if (!want.empty() && want.back() == '$') want.pop_back();
    if (!IsFile(path)) throw Error("Sešit Excel " + path + " neexistuje");
    const void* h = nullptr;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
      // freexl may hand back a handle even when opening fails, so it is closed before the throw.
      if (h) freexl_close(h);
      throw Error("Soubor " + path + " nelze číst jako sešit Excel (čitelné jsou sešity .xls)");
    }
    handle_ = h;
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    bool found = false;
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(h, i, &name) == FREEXL_OK && name &&
          SameName(name, want)) {
        freexl_select_active_worksheet(h, i);
        found = true;
        break;
      }
    }
    if (!found) throw Error("List " + want + " v sešitu " + path + " neexistuje");
    // The row count includes the header row, which is why data rows start at index 1 here and in
    // ReadAll.
    freexl_worksheet_dimensions(h, &rows_, &cols_);
    // The first row names the columns; a column's type is what its cells hold.
    for (unsigned short c = 0; c < cols_; ++c) {
      LinkCell head = Cell(0, c);
      std::string name = head.kind == LinkCell::Text ? head.s : "";
      // A blank or non-text header gets a name from its position, e.g. the third column becomes
      // "F3".
      if (name.empty()) name = "F" + std::to_string(c + 1);
      // The type is inferred from every data cell, empty cells ignored: all integers give LONG,
      // integers mixed with decimals, e.g. 1 and 2.5, give DOUBLE, all dates give DATETIME,
      // anything else or an empty column gives TEXT(255).
      bool all_int = true, all_num = true, all_date = true, any = false;
      for (unsigned int r = 1; r < rows_; ++r) {
        FreeXL_CellValue v{};
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
        if (v.type == FREEXL_CELL_NULL) continue;
        any = true;
        if (v.type != FREEXL_CELL_INT) all_int = false;
        if (v.type != FREEXL_CELL_INT && v.type != FREEXL_CELL_DOUBLE) all_num = false;
        if (v.type != FREEXL_CELL_DATE && v.type != FREEXL_CELL_DATETIME) all_date = false;
      }
      std::string declared = !any ? "TEXT(255)" : all_int ? "LONG" : all_num ? "DOUBLE"
                             : all_date ? "DATETIME" : "TEXT(255)";
      columns_.push_back({name, declared});
    }
  }
  ~ExcelSource() override {
    if (handle_) freexl_close(handle_);
  }

  std::vector<LinkRow> ReadAll() override {
    std::vector<LinkRow> rows;
    // The row number is the sheet row index, so the first data row is 1; rows whose cells are all
    // empty are left out but keep their place in the numbering.
    for (unsigned int r = 1; r < rows_; ++r) {
      LinkRow row;
      row.rowid = r;
      bool empty = true;
      for (unsigned short c = 0; c < cols_; ++c) {
        row.cells.push_back(Cell(r, c));
        if (row.cells.back().kind != LinkCell::Null) empty = false;
      }
      if (!empty) rows.push_back(std::move(row));
    }
    return rows;
  }
  // Refuse is marked noreturn, so Insert needs no return statement.
  void Update(std::int64_t, const std::vector<LinkCell>&) override { Refuse(); }
  std::int64_t Insert(const std::vector<LinkCell>&) override { Refuse(); }
  void Remove(std::int64_t) override { Refuse(); }

 private:
  [[noreturn]] void Refuse() {
    throw Error("Tabulka propojená ze sešitu Excel " + path_ +
                " je jen pro čtení, změny do sešitu nelze uložit");
  }
  LinkCell Cell(unsigned int r, unsigned short c) {
    LinkCell cell;
    FreeXL_CellValue v{};
    // A failed read or an unhandled cell type leaves the cell null; dates and times arrive from
    // freexl as text, so a DATETIME column carries text cells.
    if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) return cell;
    switch (v.type) {
      case FREEXL_CELL_INT: cell.kind = LinkCell::Integer; cell.i = v.value.int_value; break;
      case FREEXL_CELL_DOUBLE: cell.kind = LinkCell::Float; cell.d = v.value.double_value; break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        cell.kind = LinkCell::Text;
        cell.s = v.value.text_value ? v.value.text_value : "";
        break;
      default: break;
    }
    return cell;
  }
  std::string path_;
  const void* handle_ = nullptr;
  unsigned int rows_ = 0;
  unsigned short cols_ = 0;
};

#endif  // EVIDOR_FILE_LINKS

}  // namespace

namespace {

class RowsReader : public LinkReader {
 public:
  explicit RowsReader(std::vector<LinkRow> rows) : rows_(std::move(rows)) {}
  // Each row is moved out once; after the last one every call returns false.
  bool Next(LinkRow& row) override {
    if (pos_ >= rows_.size()) return false;
    row = std::move(rows_[pos_++]);
    return true;
  }

 private:
  std::vector<LinkRow> rows_;
  std::size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<LinkReader> LinkSource::Stream() {
  // The default stream reads the whole table first, so it holds every row in memory.
  return std::make_unique<RowsReader>(ReadAll());
}

std::unique_ptr<LinkReader> ReaderOver(std::vector<LinkRow> rows) {
  return std::make_unique<RowsReader>(std::move(rows));
}

LinkKind LinkKindOf(const std::string& provider) {
  // Prefix tests let versioned names such as "dBase 5.0" or "Excel 8.0" match; PostgreSQL and a
  // bare ODBC go through SameName instead.
  if (StartsWithNoCase(provider, "MS Access")) return LinkKind::Inventory;
  if (StartsWithNoCase(provider, "dBase")) return LinkKind::DBase;
  if (StartsWithNoCase(provider, "Excel")) return LinkKind::Excel;
  if (StartsWithNoCase(provider, "Paradox")) return LinkKind::Paradox;
  if (SameName(provider, "PostgreSQL")) return LinkKind::Server;
  if (SameName(provider, "ODBC") || StartsWithNoCase(provider, "ODBC;")) return LinkKind::Odbc;
  return LinkKind::Unknown;
}

std::unique_ptr<LinkSource> OpenLinkSource(const std::string& provider,
                                           const std::string& datasource,
                                           const std::string& remote) {
  switch (LinkKindOf(provider)) {
    case LinkKind::Inventory: return std::make_unique<InventorySource>(datasource, remote);
#ifdef EVIDOR_FILE_LINKS
    case LinkKind::DBase: return std::make_unique<DbfSource>(datasource, remote);
    case LinkKind::Excel: return std::make_unique<ExcelSource>(datasource, remote);
#else
    case LinkKind::DBase:
    case LinkKind::Excel:
      throw Error("Tabulky formátu " + provider + " nelze na této platformě propojit (tabulka " +
                  remote + ")");
#endif
    case LinkKind::Server: return OpenServerLinkSource(datasource, remote);
    case LinkKind::Odbc:
      // Jet keeps an ODBC link's connect string in its provider string.
      return OpenOdbcLinkSource(provider.size() > 5 ? provider.substr(5) : datasource, remote);
    case LinkKind::Paradox:
      throw Error("Tabulky formátu Paradox nelze na této platformě propojit (tabulka " + remote +
                  ")");
    default:
      throw Error("Zdroj dat \"" + provider + "\" nelze propojit, jeho formát není podporován");
  }
}

}  // namespace evidor::data
