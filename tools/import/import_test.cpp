// The import of Access/Jet files. Most tests read the real Jet files kept beside the
// project (../shared/data/jet); they are skipped when that folder is absent, as in a
// clone of the project alone. Values are compared with what the mdbtools library reads
// from the same file.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/text/text.h"
#include "tools/import/importer.h"
#include "tools/import/jet_reader.h"

namespace evidor::import {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kJetDir = EVIDOR_SOURCE_DIR "/../shared/data/jet";

#define REQUIRE_JET_FILES()                                                            \
  if (!fs::is_directory(kJetDir))                                                      \
  GTEST_SKIP() << "Reálné soubory Jet chybí (" << kJetDir << "); test se přeskakuje."

std::string JetPath(const std::string& name) { return kJetDir + "/" + name; }

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "evidor-import-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so the template is a writable std::string
    // whose buffer is passed. Each TempDir therefore gets its own fresh folder, even when runs
    // overlap.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor. A leftover
    // folder is simply left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Copying is deleted so that two objects never remove the same folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The entry names are sorted, so ElementsAre checks do not depend on the order in which the
  // filesystem lists them.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// Reads the whole file as bytes. Binary mode prevents newline translation. It is used to compare
// files before and after an import, and as the buffer the Jet patch test edits.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies a real file into a temporary folder for in-place imports. The permissions give the copy
// owner read and write whatever the source's mode, so the import can work on it where it lies.
void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

// Runs an import with a 20 second timeout. The tests pass code_page 0 to leave the choice to the
// importer, and read result.code_page for what it chose.
ImportResult Import(const std::string& source, const std::string& target, bool force = false,
                    int code_page = 0) {
  ImportOptions o;
  o.source = source;
  o.target = target;
  o.force = force;
  o.code_page = code_page;
  o.timeout_seconds = 20;
  return ImportInventory(o);
}

// ---- what the library reads -------------------------------------------------------------

// One value as the library gives it: text through its bind interface (OLE values
// whole through its own reader), nullopt where the row's null flag is set.
using LibValue = std::optional<std::string>;

// Holds what Library::Read gives for one table: names and mdbtools type codes in column order.
// rows and raw are indexed by row, then by column.
struct LibTable {
  std::vector<std::string> columns;
  std::vector<int> types;
  std::vector<std::vector<LibValue>> rows;
  // The bytes each value has in its row, for what the text form loses: the library
  // prints dates wrongly outside 1899…2700 and cuts binaries at the first zero byte.
  std::vector<std::vector<std::string>> raw;
};

// Reads a Jet file through mdbtools, the reference the import is compared with. The constructor
// opens the file and loads the catalogue. UserTables and Read dereference the handle, so they may
// be called only when Ok is true.
class Library {
 public:
  explicit Library(const std::string& path) {
    ::unsetenv("MDB_JET3_CHARSET");
    ::unsetenv("MDB_ICONV");
    mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb_) return;
    // This bind size matches the 1 MiB buffer that Read binds to each column, so a long memo comes
    // back whole.
    mdb_set_bind_size(mdb_, 1 << 20);  // memos whole
    mdb_set_date_fmt(mdb_, "%Y-%m-%d %H:%M:%S");
    // Booleans then print as 0 and 1, the form the inventory checks in this file expect.
    mdb_set_boolean_fmt_numbers(mdb_);
    // MDB_ANY loads every catalogue entry. UserTables and Read filter on object type themselves.
    mdb_read_catalog(mdb_, MDB_ANY);
  }
  ~Library() {
    if (mdb_) mdb_close(mdb_);
  }
  bool Ok() const { return mdb_ != nullptr; }

  // Returns user table names in catalogue order; mdb_is_user_table drops the system tables. The
  // EveryFile test requires the inventory's creation order to match this order.
  std::vector<std::string> UserTables() {
    std::vector<std::string> names;
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (e->object_type == MDB_TABLE && mdb_is_user_table(e)) names.emplace_back(e->object_name);
    }
    return names;
  }

  // Reads every row of the named table and takes each value three ways: the bound text, the null
  // flag from cracking the row again, and the field's raw bytes. A name not in the catalogue gives
  // an empty LibTable.
  LibTable Read(const std::string& name) {
    LibTable out;
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (e->object_type == MDB_TABLE && name == e->object_name) entry = e;
    }
    if (!entry) return out;
    MdbTableDef* t = mdb_read_table(entry);
    mdb_read_columns(t);
    // Allocates one 1 MiB buffer per column, matching mdb_set_bind_size. Each fetch writes into
    // lens the length of every bound value.
    std::vector<std::vector<char>> bufs(t->num_cols, std::vector<char>(1 << 20));
    std::vector<int> lens(t->num_cols);
    for (unsigned i = 0; i < t->num_cols; ++i) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
      out.columns.emplace_back(col->name);
      out.types.push_back(col->col_type);
      // Column numbers in the bind interface count from 1.
      mdb_bind_column(t, static_cast<int>(i) + 1, bufs[i].data(), &lens[i]);
    }
    std::vector<MdbField> fields(t->num_cols);
    mdb_rewind_table(t);
    while (mdb_fetch_row(t)) {
      // The bind interface gives NULL and "" alike; the row's own null flags tell.
      int start = 0;
      std::size_t len = 0;
      // mdb_fetch_row has already advanced cur_row, so the row just fetched is cur_row - 1.
      // Finding it again gives its start and length for mdb_crack_row.
      mdb_find_row(mdb_, static_cast<int>(t->cur_row) - 1, &start, &len);
      // Only the low 13 bits of the row's start are its offset in the page; the bits above carry
      // flags.
      mdb_crack_row(t, start & 0x1fff, len, fields.data());
      std::vector<bool> null(t->num_cols, false);
      std::vector<std::string> raw(t->num_cols);
      for (unsigned i = 0; i < t->num_cols; ++i) {
        const MdbField& f = fields[i];
        // Each field is stored under its colnum, so null and raw line up with the bound columns.
        // raw stays empty for NULL and zero-length values.
        null[static_cast<std::size_t>(f.colnum)] = f.is_null;
        if (!f.is_null && f.value != nullptr && f.siz > 0)
          raw[static_cast<std::size_t>(f.colnum)].assign(static_cast<const char*>(f.value),
                                                          static_cast<std::size_t>(f.siz));
      }
      std::vector<LibValue> row;
      for (unsigned i = 0; i < t->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        // A Jet boolean has no stored bytes: its value is its null-mask bit. The null check would
        // therefore read false as NULL, so the bound text "0" or "1" is used instead.
        if (col->col_type == MDB_BOOL) {
          row.emplace_back(std::string(bufs[i].data()));
        } else if (null[i]) {
          row.emplace_back(std::nullopt);
        } else if (col->col_type == MDB_OLE) {
          std::size_t size = 0;
          // mdb_ole_read_full returns the whole value, where the bound text would stop at the
          // first zero byte. Its buffer is released with free right after the copy.
          void* data = mdb_ole_read_full(mdb_, col, &size);
          row.emplace_back(std::string(static_cast<char*>(data), size));
          free(data);
        } else {
          // Uses the bound length rather than strlen, so a text keeps any zero bytes it contains.
          row.emplace_back(std::string(bufs[i].data(), static_cast<std::size_t>(lens[i])));
        }
      }
      out.rows.push_back(std::move(row));
      out.raw.push_back(std::move(raw));
    }
    mdb_free_tabledef(t);
    return out;
  }

 private:
  // Stays null when mdb_open failed. The destructor closes only a handle that was opened.
  MdbHandle* mdb_ = nullptr;
};

// ---- what the inventory holds -----------------------------------------------------------

class Inventory {
 public:
  // Opens the inventory read-only with SQLite directly, bypassing the program's data layer, so
  // tests see the stored values and storage classes as they are. A failed open shows up as a
  // failed prepare in Query or Rows.
  explicit Inventory(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  }
  ~Inventory() { sqlite3_close(db_); }
  Inventory(const Inventory&) = delete;
  Inventory& operator=(const Inventory&) = delete;

  // Every value of one column, in rowid order; nullopt for NULL. Numbers as the
  // engine prints them ("%!.15g"), blobs as their bytes.
  std::vector<LibValue> Column(const std::string& table, const std::string& column) {
    // Names are bracket-quoted, so table and column names with spaces or accents can be used as
    // they are.
    return Query("select [" + column + "] from [" + table + "]");
  }
  // Returns the first column of every result row. A failed prepare is recorded as a test failure
  // naming the statement; stepping the null statement then yields no row, so the result is empty.
  std::vector<LibValue> Query(const std::string& sql) {
    std::vector<LibValue> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Blobs come as their bytes. Integers and reals come as the text SQLite converts them to; a
      // REAL 208.58 gives "208.58", and tests compare that text.
      if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
        out.emplace_back(std::nullopt);
      } else if (sqlite3_column_type(st, 0) == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(st, 0);
        out.emplace_back(std::string(static_cast<const char*>(p),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
      } else {
        const unsigned char* p = sqlite3_column_text(st, 0);
        out.emplace_back(std::string(reinterpret_cast<const char*>(p),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
      }
    }
    sqlite3_finalize(st);
    return out;
  }
  // Every row of a statement, all its columns read as Query reads the first.
  std::vector<std::vector<LibValue>> Rows(const std::string& sql) {
    std::vector<std::vector<LibValue>> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<LibValue> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        int type = sqlite3_column_type(st, c);
        if (type == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
          continue;
        }
        // Text and blob values both end up as bytes here. Only the accessor differs, so a number's
        // storage class is not visible in the result.
        const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(st, c)
                                            : static_cast<const void*>(sqlite3_column_text(st, c));
        std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        // SQLite returns a null pointer for a zero-length blob, so length 0 builds the empty
        // string without reading p.
        row.emplace_back(n == 0 ? std::string() : std::string(static_cast<const char*>(p), n));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
  }
  // Returns the first column of the first row as text. The result is "<null>" both when no row
  // comes back and when the value is NULL.
  std::string One(const std::string& sql) {
    std::vector<LibValue> v = Query(sql);
    return v.empty() || !v[0] ? "<null>" : *v[0];
  }
  // Gives the SQLite storage class of an expression. Callers pass a parenthesised subquery:
  // Type("(select Photo …)") runs "select typeof((select Photo …))" and expects "blob".
  std::string Type(const std::string& sql) { return One("select typeof(" + sql + ")"); }
  // Lists table names in creation order, using sqlite_master's rowid. The like pattern leaves out
  // SQLite's own tables, such as sqlite_sequence from AUTOINCREMENT.
  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    for (const LibValue& v : Query("select name from sqlite_master where type='table' and "
                                   "name not like 'sqlite_%' order by rowid"))
      names.push_back(*v);
    return names;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Values of both sides in one comparable form.
std::string Number(double d, bool single) {
  // A single-precision value goes through float and prints 7 significant digits; a double prints
  // 15. Example: 1.1 read as a Single widens to 1.10000002384…, and "%.7g" prints it as "1.1", so
  // both sides meet on the digits a Single holds.
  char buf[64];
  if (single) {
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(static_cast<float>(d)));
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", d);
  }
  return buf;
}

// A Jet date from its eight bytes (days since 30 December 1899; the fraction is the time
// of day whatever the sign) as the inventory writes it: the time only when there is one,
// NULL outside the years 100…9999.
LibValue JetDateText(const std::string& bytes) {
  // Anything other than eight bytes becomes a marker such as "<4 bytes>". A mismatch then shows up
  // in the row comparison instead of being read as a date.
  if (bytes.size() != 8) return "<" + std::to_string(bytes.size()) + " bytes>";
  double v = 0;
  std::memcpy(&v, bytes.data(), 8);
  // -657434 and 2958466 are the day counts of 1 January 100 and 1 January 10000. Values outside
  // the years 100…9999, and NaN or infinity, give NULL before any conversion.
  if (!std::isfinite(v) || v < -657434 || v >= 2958466) return std::nullopt;
  double whole = std::trunc(v);
  auto day = static_cast<std::int64_t>(whole);
  // The fraction's absolute value is the time of day for either sign. Example: v = -1.25 gives day
  // -1 plus 6 hours, which is 29 December 1899 06:00:00, not 28 December 18:00.
  std::int64_t ms = std::llround(std::fabs(v - whole) * 86400000.0);
  // Rounding to whole milliseconds can reach a full day. A fraction of 0.9999999999 gives
  // 86399999.99 ms, which rounds to 86400000, so the value becomes the next day with no time.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  // Civil date of a day count (the days-to-civil conversion, eras from 1 March 0000).
  std::int64_t z = day - 25569 + 719468;  // 30 December 1899 is 25569 days before 1970
  // The subtraction before dividing makes this a floor division for negative z, so such a z still
  // falls into the era before it.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from 1 March, so mp 0 is March and mp 10 and 11 are January and February.
  // Those two belong to the next civil year, which the m <= 2 term below adds.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  // A value just under the upper bound can round up past 31 December 9999 into the year 10000;
  // that also gives NULL.
  if (y > 9999) return std::nullopt;
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y),
                        static_cast<int>(m), static_cast<int>(d));
  // Midnight gives the date alone, as in "1994-08-04". Otherwise hours, minutes and seconds
  // follow, and milliseconds only when non-zero: 0.5 gives "1899-12-30 12:00:00".
  if (ms != 0) {
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %02d:%02d:%02d",
                       static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                       static_cast<int>(ms / 1000 % 60));
    if (ms % 1000 != 0)
      std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%03d",
                    static_cast<int>(ms % 1000));
  }
  return std::string(buf);
}

// Parses a numeric column's text and prints it again through Number, so different spellings of one
// value compare equal: "208.5800" and "208.58" both become "208.58". Other types pass through
// unchanged, and NULL stays NULL.
std::optional<std::string> Normalised(const LibValue& v, int type) {
  if (!v) return std::nullopt;
  switch (type) {
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
      return Number(std::strtod(v->c_str(), nullptr), false);
    case MDB_FLOAT:
      return Number(std::strtod(v->c_str(), nullptr), true);
    default:
      return v;
  }
}

// ---- decoding of stored values ----------------------------------------------------------

TEST(JetValues, Jet4TextPlainAndCompressed) {
  // Each case holds the stored bytes, the expected UTF-8 text, and how many units the decoder
  // reports as replaced.
  struct Case {
    std::string bytes;
    std::string text;
    std::int64_t replaced;
  };
  const Case cases[] = {
      {std::string("Z\0\x0d\x01", 4), "Zč", 0},                       // UTF-16LE
      {"\xFF\xFE" "abc", "abc", 0},                                   // compressed run
      {std::string("\xFF\xFE" "a\0\x0d\x01\0b", 8), "ačb", 0},        // switched both ways
      {std::string("\xFF\xFE" "\xE4", 3), "ä", 0},                    // Latin-1 byte
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80", 0},    // surrogate pair
      {std::string("\x3D\xD8" "a\0", 4), "\xEF\xBF\xBD" "a", 1},      // unpaired surrogate
      {std::string("a\0b", 3), "a", 0},                               // half a unit dropped
      {"", "", 0},
  };
  // The count of replaced units comes back through the out parameter. The expected text is
  // streamed on failure to tell the cases apart.
  for (const Case& c : cases) {
    std::int64_t replaced = 0;
    EXPECT_EQ(DecodeJet4Text(c.bytes, &replaced), c.text);
    EXPECT_EQ(replaced, c.replaced) << c.text;
  }
}

// MoneyText prints a Currency's 64-bit integer, which counts ten-thousandths: 2085800 is 208.5800.
// The output always has four decimals, and both int64 extremes must print digit for digit.
TEST(JetValues, CurrencyIsExactDecimalText) {
  EXPECT_EQ(MoneyText(0), "0.0000");
  EXPECT_EQ(MoneyText(2085800), "208.5800");
  EXPECT_EQ(MoneyText(-1), "-0.0001");
  EXPECT_EQ(MoneyText(INT64_MIN), "-922337203685477.5808");
  EXPECT_EQ(MoneyText(INT64_MAX), "922337203685477.5807");
}

// DecimalText takes 17 bytes and a scale. Byte 0 is the sign (0x80 means negative), followed by
// four 32-bit little-endian words, most significant first; the lambda builds exactly that layout.
TEST(JetValues, DecimalBytesToText) {
  auto bytes = [](bool negative, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                  std::uint32_t w3) {
    std::string b(17, '\0');
    b[0] = negative ? '\x80' : '\0';
    std::uint32_t words[4] = {w0, w1, w2, w3};  // most significant first
    for (int w = 0; w < 4; ++w)
      for (int k = 0; k < 4; ++k) b[1 + 4 * w + k] = static_cast<char>(words[w] >> (8 * k) & 0xff);
    return b;
  };
  // The scale places the decimal point: 12345 at scale 2 is 123.45. At scale 3, 5 is padded with
  // zeros to 0.005.
  EXPECT_EQ(DecimalText(bytes(false, 0, 0, 0, 12345), 2), "123.45");
  EXPECT_EQ(DecimalText(bytes(true, 0, 0, 0, 12345), 2), "-123.45");
  EXPECT_EQ(DecimalText(bytes(false, 0, 0, 0, 5), 3), "0.005");
  EXPECT_EQ(DecimalText(bytes(false, 0, 0, 0, 42), 0), "42");
  // A negative zero prints without its sign.
  EXPECT_EQ(DecimalText(bytes(true, 0, 0, 0, 0), 2), "0.00");
  // 2^96: the most significant word counts most.
  EXPECT_EQ(DecimalText(bytes(false, 1, 0, 0, 0), 0), "79228162514264337593543950336");
  // A 1 in the third word stands for 2^32.
  EXPECT_EQ(DecimalText(bytes(false, 0, 0, 1, 0), 0), "4294967296");
  // Input that is not 17 bytes long gives the empty text.
  EXPECT_EQ(DecimalText("short", 0), "");
}

// SingleToDouble must give the double with the float's short decimal digits, not the float's exact
// binary value. A plain cast of 1.1f would not equal 1.1.
TEST(JetValues, SingleKeepsTheDigitsTheUserTyped) {
  EXPECT_EQ(SingleToDouble(1.1f), 1.1);
  EXPECT_EQ(SingleToDouble(0.05f), 0.05);
  EXPECT_EQ(SingleToDouble(-3.0f), -3.0);
  // Infinity passes through unchanged.
  EXPECT_TRUE(std::isinf(SingleToDouble(INFINITY)));
}

// ---- names of the files an import touches -----------------------------------------------

TEST(ImportPlan, DefaultTargetIsTheNameTheViewerLooksFor) {
  // Each case gives the source and target as passed, the target the plan uses, and where the Jet
  // original is kept. An empty keep_original means nothing is kept.
  struct Case {
    std::string source, target, want_target, want_keep;
  };
  // A source ending in .mdb (any case) with no target converts in place, keeping the Jet file as
  // name.jet.mdb. A .jet.mdb source or another extension targets name.mdb and keeps nothing. A
  // different explicit target keeps nothing, and naming the source as target is in place again.
  const Case cases[] = {
      {"/d/Obce.mdb", "", "/d/Obce.mdb", "/d/Obce.jet.mdb"},
      {"/d/Obce.MDB", "", "/d/Obce.MDB", "/d/Obce.jet.mdb"},
      {"/d/Obce.jet.mdb", "", "/d/Obce.mdb", ""},
      {"/d/Obce.accdb", "", "/d/Obce.mdb", ""},
      {"/d/Obce", "", "/d/Obce.mdb", ""},
      {"/d/Obce.mdb", "/e/Nove.mdb", "/e/Nove.mdb", ""},
      {"/d/Obce.mdb", "/d/Obce.mdb", "/d/Obce.mdb", "/d/Obce.jet.mdb"},
  };
  for (const Case& c : cases) {
    ImportPlan p = PlanImport(c.source, c.target);
    EXPECT_EQ(p.target, c.want_target) << c.source;
    EXPECT_EQ(p.keep_original, c.want_keep) << c.source;
  }
}

// ---- every real file --------------------------------------------------------------------

class EveryFile : public ::testing::TestWithParam<const char*> {};

// Up to `limit` rows, shortened for a failure message.
std::string Shown(const std::vector<std::vector<LibValue>>& rows, std::size_t limit = 3) {
  std::string out;
  for (std::size_t r = 0; r < rows.size() && r < limit; ++r) {
    out += "\n  (";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const LibValue& v = rows[r][c];
      // Each value is cut to its first 40 bytes and quoted. NULL is printed bare, so it cannot be
      // confused with the text "NULL".
      std::string text = v ? "\"" + v->substr(0, 40) + (v->size() > 40 ? "…" : "") + "\"" : "NULL";
      out += (c ? ", " : "") + text;
    }
    out += ")";
  }
  // Counts the rows left out of the message.
  if (rows.size() > limit) out += "\n  … " + std::to_string(rows.size() - limit) + " more";
  return out;
}

// Row counts per table, and every row the library reads equal what the inventory holds,
// row for row (the rows matched whole, since a table with an autonumber key is kept in
// key order): a value moved to another row is a difference. Dates are compared from
// their stored bytes and binaries byte for byte.
TEST_P(EveryFile, TablesRowsAndValuesEqualWhatTheLibraryReads) {
  REQUIRE_JET_FILES();
  TempDir dir;
  const std::string source = JetPath(GetParam());
  ImportResult r = Import(source, dir.File("out.mdb"));
  Library lib(source);
  ASSERT_TRUE(lib.Ok());
  Inventory inv(dir.File("out.mdb"));
  // Requires the same tables in the same order: the inventory's creation order must equal the
  // library's catalogue order.
  ASSERT_EQ(inv.Tables(), lib.UserTables());
  ASSERT_EQ(r.tables.size(), lib.UserTables().size());
  // These types print the same number differently on the two sides, so they are normalised on both
  // sides before comparing.
  auto numeric = [](int type) {
    return type == MDB_MONEY || type == MDB_DOUBLE || type == MDB_FLOAT || type == MDB_NUMERIC;
  };
  for (const TableResult& t : r.tables) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + t.name);
    LibTable want = lib.Read(t.name);
    // The importer's own row count must equal the number of rows the library reads.
    EXPECT_EQ(t.rows, static_cast<std::int64_t>(want.rows.size()));
    std::vector<std::vector<LibValue>> lib_rows;
    for (std::size_t i = 0; i < want.rows.size(); ++i) {
      std::vector<LibValue> row;
      for (std::size_t c = 0; c < want.columns.size(); ++c) {
        const LibValue& v = want.rows[i][c];
        const int type = want.types[c];
        // A date is rebuilt from its raw eight bytes in the inventory's text form, since the
        // library's text is wrong outside its range. Within 1901…2699 the library's date part also
        // cross-checks JetDateText.
        if (v && type == MDB_DATETIME) {
          row.push_back(JetDateText(want.raw[i][c]));
          // Within the years the library prints right, the two readings give one day.
          if (row.back() && *row.back() >= "1901" && *row.back() < "2700") {
            EXPECT_EQ(row.back()->substr(0, 10), v->substr(0, 10));
          }
        } else if (v && type == MDB_BINARY) {
          // A binary value comes from raw, which keeps the bytes that the bound text cuts at a
          // zero byte.
          row.push_back(want.raw[i][c]);
        } else {
          row.push_back(Normalised(v, type));
        }
      }
      lib_rows.push_back(std::move(row));
    }
    std::string select;
    // Columns are selected by name in the library's order, so column c means the same column on
    // both sides whatever order the inventory table has.
    for (const std::string& c : want.columns) select += (select.empty() ? "[" : ", [") + c + "]";
    std::vector<std::vector<LibValue>> inv_rows =
        inv.Rows("select " + select + " from [" + t.name + "]");
    for (auto& row : inv_rows) {
      // Only numeric columns need normalising here. Dates and binaries already match the form the
      // library side was given.
      for (std::size_t c = 0; c < row.size() && c < want.types.size(); ++c)
        if (row[c] && numeric(want.types[c])) row[c] = Normalised(row[c], want.types[c]);
    }
    // Checks equal row counts first, so the set differences below report changed or moved values
    // rather than a mere shortfall.
    ASSERT_EQ(inv_rows.size(), lib_rows.size());
    // Sorting both sides and taking the two set differences compares rows as multisets, whatever
    // their storage order; nullopt sorts before any text. A row twice on one side and once on the
    // other still shows as a difference.
    std::sort(lib_rows.begin(), lib_rows.end());
    std::sort(inv_rows.begin(), inv_rows.end());
    std::vector<std::vector<LibValue>> missing, extra;
    std::set_difference(lib_rows.begin(), lib_rows.end(), inv_rows.begin(), inv_rows.end(),
                        std::back_inserter(missing));
    std::set_difference(inv_rows.begin(), inv_rows.end(), lib_rows.begin(), lib_rows.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << "rows of the file not in the inventory:" << Shown(missing)
        << "\nrows of the inventory not in the file:" << Shown(extra);
  }
}

// Each of the six real files goes through the whole comparison. When kJetDir exists it must hold
// all six.
INSTANTIATE_TEST_SUITE_P(Jet, EveryFile,
                         ::testing::Values("nwind-testdata.mdb", "czech-synthetic-jet3.mdb",
                                           "DateTestDatabase.mdb", "jackcess-testV1997.mdb",
                                           "jackcess-testV2000.mdb",
                                           "jackcess-testUnicodeCompV2003.mdb"));

// ---- spot checks --------------------------------------------------------------------------

class Northwind : public ::testing::Test {
 protected:
  // Imports the two Northwind files once for the whole suite into one temporary folder. When
  // kJetDir is missing nothing is imported and dir_ stays null; every test then skips through
  // REQUIRE_JET_FILES before touching dir_.
  static void SetUpTestSuite() {
    if (!fs::is_directory(kJetDir)) return;
    dir_ = new TempDir;
    nwind_ = Import(JetPath("nwind-testdata.mdb"), dir_->File("nwind.mdb"));
    czech_ = Import(JetPath("czech-synthetic-jet3.mdb"), dir_->File("czech.mdb"));
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so teardown holds even when setup imported nothing.
    delete dir_;
    dir_ = nullptr;
  }
  // These are shared by every test of the suite. Those tests only read the imported files, so the
  // order the tests run in does not matter.
  static TempDir* dir_;
  static ImportResult nwind_;
  static ImportResult czech_;
};
TempDir* Northwind::dir_ = nullptr;
ImportResult Northwind::nwind_;
ImportResult Northwind::czech_;

TEST_F(Northwind, CzechTextsOfAJet3FileInCodePage1250) {
  REQUIRE_JET_FILES();
  // The Jet version and code page are found from the file itself, without an override.
  EXPECT_EQ(czech_.jet_version, 3);
  EXPECT_EQ(czech_.code_page, 1250);
  EXPECT_FALSE(czech_.code_page_overridden);
  Inventory inv(dir_->File("czech.mdb"));
  EXPECT_THAT(inv.Tables(), ::testing::Contains("Účtenky"));
  EXPECT_EQ(inv.One("select Address from Customers where CustomerID='FRANK'"), "Žluťoučký kůň 437");
  EXPECT_EQ(inv.One("select ShipAddress from Orders where OrderID=10345"), "Řeřichová 10/ŠĚx");
  EXPECT_EQ(inv.One("select ShipAddress from [Účtenky] where OrderID=10345"), "Řeřichová 10/ŠĚx");
}

TEST_F(Northwind, GermanNamesOfAJet3FileInCodePage1252) {
  REQUIRE_JET_FILES();
  EXPECT_EQ(nwind_.code_page, 1252);
  Inventory inv(dir_->File("nwind.mdb"));
  EXPECT_THAT(inv.Tables(), ::testing::Contains("Umsätze"));
  EXPECT_EQ(inv.One("select City from Customers where CustomerID='FRANK'"), "München");
  EXPECT_EQ(inv.One("select count(*) from [Umsätze]"), "830");
}

TEST_F(Northwind, KeysIndexesAndAutonumbers) {
  REQUIRE_JET_FILES();
  Inventory inv(dir_->File("nwind.mdb"));
  // An autonumber key stays the table's key and keeps its values.
  EXPECT_THAT(inv.One("select sql from sqlite_master where name='Orders'"),
              HasSubstr("[OrderID] INTEGER PRIMARY KEY AUTOINCREMENT"));
  EXPECT_EQ(inv.One("select seq from sqlite_sequence where name='Orders'"), "11077");
  EXPECT_EQ(inv.One("select min(OrderID) || '-' || max(OrderID) from Orders"), "10248-11077");
  // A text key, a key of two columns, a unique index, plain indexes.
  EXPECT_THAT(inv.One("select sql from sqlite_master where name='Customers'"),
              HasSubstr("[CustomerID] TEXT(5) PRIMARY KEY"));
  // A Jet key over two columns becomes a unique index that keeps the Jet index's name, not the
  // table's primary key.
  EXPECT_EQ(inv.One("select sql from sqlite_master where name='Order Details_PrimaryKey'"),
            "CREATE UNIQUE INDEX [Order Details_PrimaryKey] on [Order Details] ([OrderID], "
            "[ProductID])");
  EXPECT_THAT(inv.One("select sql from sqlite_master where name='Categories_CategoryName'"),
              HasSubstr("UNIQUE INDEX"));
  EXPECT_EQ(inv.One("select count(*) from sqlite_master where type='index' and tbl_name='Orders'"),
            "5");
  // The result's Indexes() reports 33 for this file.
  EXPECT_EQ(nwind_.Indexes(), 33);
}

TEST_F(Northwind, TypesCurrencyBooleansDates) {
  REQUIRE_JET_FILES();
  Inventory inv(dir_->File("nwind.mdb"));
  // Currency is stored as a REAL, so 208.5800 reads back as "208.58" and typeof gives real.
  EXPECT_EQ(inv.One("select Freight from Orders where OrderID=10267"), "208.58");
  EXPECT_EQ(inv.Type("(select Freight from Orders where OrderID=10267)"), "real");
  EXPECT_EQ(inv.One("select UnitPrice from [Order Details] where OrderID=10248 and ProductID=11"),
            "14");
  EXPECT_EQ(inv.One("select Discount from [Order Details] where OrderID=10260 and ProductID=41"),
            "0.25");
  // Booleans hold only 0 and 1: eight products are 1 and none is any other value.
  EXPECT_EQ(inv.One("select count(*) from Products where Discontinued=1"), "8");
  EXPECT_EQ(inv.One("select count(*) from Products where Discontinued not in (0,1)"), "0");
  // A date at midnight is stored as the date alone.
  EXPECT_EQ(inv.One("select BirthDate from Employees where EmployeeID=1"), "1948-12-08");
  EXPECT_EQ(inv.One("select OrderDate from Orders where OrderID=10248"), "1994-08-04");
  // The library prints the same days.
  Library lib(JetPath("nwind-testdata.mdb"));
  LibTable employees = lib.Read("Employees");
  // Column 5 of the first Employees row is read here as the same birth date, with the library's
  // zero time appended.
  EXPECT_EQ(*employees.rows[0][5], "1948-12-08 00:00:00");
}

TEST_F(Northwind, MemoWholeAndPicturesByteForByte) {
  REQUIRE_JET_FILES();
  Inventory inv(dir_->File("nwind.mdb"));
  Library lib(JetPath("nwind-testdata.mdb"));
  LibTable employees = lib.Read("Employees");
  std::map<std::string, LibValue> photo_by_id, notes_by_id;
  for (const auto& row : employees.rows) {
    // Employees column 0 is the ID, 14 the photo and 15 the notes. They are keyed by ID so the
    // comparison does not depend on row order.
    photo_by_id[*row[0]] = row[14];
    notes_by_id[*row[0]] = row[15];
  }
  for (const auto& [id, photo] : photo_by_id) {
    ASSERT_TRUE(photo.has_value());
    // Above 4096 bytes the value spans more than one page, so this checks that the import follows
    // the whole chain.
    EXPECT_GT(photo->size(), 4096u);  // spread over several pages
    // Each photo is compared whole with the library's OLE reading, must be stored with the blob
    // storage class, and its notes must match too.
    EXPECT_EQ(inv.Query("select Photo from Employees where EmployeeID=" + id)[0], photo) << id;
    EXPECT_EQ(inv.Type("(select Photo from Employees where EmployeeID=" + id + ")"), "blob");
    EXPECT_EQ(inv.Query("select Notes from Employees where EmployeeID=" + id)[0], notes_by_id[id]);
  }
  EXPECT_THAT(inv.One("select Notes from Employees where EmployeeID=1"),
              ::testing::StartsWith("Education includes a BA in psychology"));
  LibTable categories = lib.Read("Categories");
  for (const auto& row : categories.rows) {
    // In Categories, column 0 is the ID and column 3 the picture.
    EXPECT_EQ(inv.Query("select Picture from Categories where CategoryID=" + *row[0])[0], row[3]);
  }
}

TEST_F(Northwind, NullStaysApartFromTheEmptyText) {
  REQUIRE_JET_FILES();
  Inventory inv(dir_->File("nwind.mdb"));
  Library lib(JetPath("nwind-testdata.mdb"));
  // For every text and memo column, the inventory's counts of NULL and of empty text must equal
  // the library's, so neither turns into the other.
  for (const std::string table : {"Customers", "Orders", "Suppliers", "Employees"}) {
    LibTable want = lib.Read(table);
    for (std::size_t c = 0; c < want.columns.size(); ++c) {
      if (want.types[c] != MDB_TEXT && want.types[c] != MDB_MEMO) continue;
      std::int64_t nulls = 0, empties = 0;
      for (const auto& row : want.rows) {
        nulls += !row[c];
        empties += row[c] && row[c]->empty();
      }
      const std::string col = "[" + want.columns[c] + "]";
      EXPECT_EQ(inv.One("select count(*) from [" + table + "] where " + col + " is null"),
                std::to_string(nulls))
          << table << "." << want.columns[c];
      EXPECT_EQ(inv.One("select count(*) from [" + table + "] where " + col + " = ''"),
                std::to_string(empties))
          << table << "." << want.columns[c];
    }
  }
  // Customers.Region does hold NULLs, so the NULL side of the check above is exercised.
  EXPECT_NE(inv.One("select count(*) from Customers where Region is null"), "0");
}

// None of the real files holds an empty text, so one is made: a copy of an Access 2000
// file whose row ("a", "b", …) gets an empty B and whose row ("abcdefg", …) a NULL A,
// patched where the row keeps its null mask and the offsets of its variable columns.
TEST(NullAndEmpty, PatchedJet4RowsKeepTheDifference) {
  REQUIRE_JET_FILES();
  TempDir dir;
  const std::string source = JetPath("jackcess-testV2000.mdb");
  // The file's bytes are patched in memory. mdbtools reads the unpatched original only to locate
  // each row.
  std::string bytes = ReadFile(source);
  {
    MdbHandle* mdb = mdb_open(source.c_str(), MDB_NOFLAGS);
    ASSERT_NE(mdb, nullptr);
    mdb_read_catalog(mdb, MDB_TABLE);
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<gchar*>("Table1"), MDB_TABLE);
    ASSERT_NE(t, nullptr);
    mdb_read_columns(t);
    ASSERT_EQ(t->num_cols, 9u);
    std::vector<MdbField> fields(t->num_cols);
    int patched = 0;
    mdb_rewind_table(t);
    while (mdb_fetch_row(t)) {
      int start = 0;
      std::size_t len = 0;
      mdb_find_row(mdb, static_cast<int>(t->cur_row) - 1, &start, &len);
      // Keeps only the row's offset in its page, the low 13 bits; the higher bits are flags.
      start &= 0x1fff;
      mdb_crack_row(t, start, len, fields.data());
      // The row's position in the file is its page number times the page size, plus its offset in
      // the page.
      const std::size_t row = t->cur_phys_pg * static_cast<std::size_t>(mdb->fmt->pg_size) +
                              static_cast<std::size_t>(start);
      const std::size_t end = row + len;  // null mask (2 bytes), then the count of
      auto u16 = [&](std::size_t at) {    // variable columns, then their offsets
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                static_cast<unsigned char>(bytes[at + 1]) << 8);
      };
      // The count of variable-length columns sits just before the two-byte null mask. Here it is
      // 2: A and B.
      ASSERT_EQ(u16(end - 4), 2);  // A and B
      // The offsets run backwards from that count: A's at end-6, B's at end-8, then at end-10 the
      // end-of-data offset, where the last variable column stops.
      const std::size_t offset_b = end - 4 - 4;
      const std::size_t eod = end - 4 - 2 * 2 - 2;
      // Confirms the layout: B's stored offset equals where the cracked row says B starts,
      // relative to the row's start.
      ASSERT_EQ(u16(offset_b), fields[1].start - start);
      // "a" takes 3 bytes compressed (the two marker bytes, then the byte itself) or 2 as UTF-16.
      // The other row's A, "abcdefg", is longer.
      if (fields[0].siz <= 3) {  // "a", compressed or not
        // Copying B's start into the end-of-data offset gives B zero length while its null bit
        // stays set: an empty text, not NULL.
        bytes[eod] = bytes[offset_b];  // B ends where it starts
        bytes[eod + 1] = bytes[offset_b + 1];
        ++patched;
      } else {
        // Bit 0 of the first mask byte belongs to A, the first column. Clearing it makes A NULL
        // even though its bytes remain in the row.
        bytes[end - 2] = static_cast<char>(bytes[end - 2] & ~1);  // A's bit: not set is NULL
        ++patched;
      }
    }
    mdb_free_tabledef(t);
    mdb_close(mdb);
    // Table1 has exactly two rows, and each was patched once.
    ASSERT_EQ(patched, 2);
  }
  // The patched bytes go to a new file in the temporary folder, leaving the shared original
  // unchanged.
  std::ofstream(dir.File("patched.mdb"), std::ios::binary) << bytes;

  Library lib(dir.File("patched.mdb"));
  LibTable want = lib.Read("Table1");
  // The library confirms the patch took: one NULL A and one empty B. Both lists are sorted because
  // row order is not relied on.
  ASSERT_EQ(want.rows.size(), 2u);
  std::vector<LibValue> a, b;
  for (const auto& row : want.rows) {
    a.push_back(row[0]);
    b.push_back(row[1]);
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ASSERT_EQ(a, (std::vector<LibValue>{std::nullopt, "a"}));
  ASSERT_EQ(b, (std::vector<LibValue>{"", "hijklmnop"}));

  Import(dir.File("patched.mdb"), dir.File("out.mdb"));
  Inventory inv(dir.File("out.mdb"));
  // The inventory keeps the same distinction, and on the same rows as the library.
  EXPECT_EQ(inv.One("select count(*) from Table1 where A is null"), "1");
  EXPECT_EQ(inv.One("select B from Table1 where A is null"), "hijklmnop");
  EXPECT_EQ(inv.One("select count(*) from Table1 where B = ''"), "1");
  EXPECT_EQ(inv.One("select A from Table1 where B = ''"), "a");
  EXPECT_EQ(inv.One("select count(*) from Table1 where B is null"), "0");
}

TEST_F(Northwind, SummaryNamesWhatWasNotCarried) {
  REQUIRE_JET_FILES();
  // The file has nine tables and 4032 rows in all.
  EXPECT_EQ(nwind_.tables.size(), 9u);
  EXPECT_EQ(nwind_.Rows(), 4032);
  // Checks whether any summary note contains the given text. Notes count what the inventory does
  // not carry, here 22 saved queries, 7 relationships and 21 forms.
  auto has_note = [&](const std::string& part) {
    return std::any_of(nwind_.notes.begin(), nwind_.notes.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has_note("Uložené dotazy (22×)"));
  EXPECT_TRUE(has_note("Vztahy mezi tabulkami (7×)"));
  EXPECT_TRUE(has_note("Formuláře (21)"));
  EXPECT_FALSE(has_note("přečteno"));  // every table gave the rows its definition states
}

TEST(ImportDates, FullRangeFromTheRawValue) {
  REQUIRE_JET_FILES();
  TempDir dir;
  Import(JetPath("DateTestDatabase.mdb"), dir.File("dates.mdb"));
  Inventory inv(dir.File("dates.mdb"));
  // Each case gives one row's date-and-time, date and time columns as the inventory holds them.
  struct Case {
    int id;
    const char* datetime;
    const char* date;
    const char* time;
  };
  // Rows 3 and 4 lie before 1899, down to the year 632. They can come only from the raw value,
  // since the library's text is wrong there.
  const Case cases[] = {
      {1, "2021-12-02", "2021-12-02", "2021-12-02"},
      {2, "9999-01-01", "9999-01-01", "9999-01-01"},
      {3, "1898-01-01", "1899-01-01", "1900-01-01"},
      {4, "0632-01-01", "0633-01-01", "0634-01-01"},
  };
  for (const Case& c : cases) {
    std::string where = " from DateTest where IDCol=" + std::to_string(c.id);
    EXPECT_EQ(inv.One("select DateTimeCol" + where), c.datetime) << c.id;
    EXPECT_EQ(inv.One("select DateCol" + where), c.date) << c.id;
    EXPECT_EQ(inv.One("select TimeCol" + where), c.time) << c.id;
  }
  // Within the library's own range its text agrees.
  Library lib(JetPath("DateTestDatabase.mdb"));
  LibTable t = lib.Read("DateTest");
  EXPECT_EQ(*t.rows[0][1], "2021-12-02 00:00:00");
}

TEST(ImportCodePage, OverrideReadsNamesAndTextsInTheGivenCodePage) {
  REQUIRE_JET_FILES();
  TempDir dir;
  // Forces code page 1252 on a file that is otherwise read as 1250.
  ImportResult r = Import(JetPath("czech-synthetic-jet3.mdb"), dir.File("x.mdb"), false, 1252);
  EXPECT_EQ(r.code_page, 1252);
  EXPECT_TRUE(r.code_page_overridden);
  Inventory inv(dir.File("x.mdb"));
  // The same bytes read as windows-1252 give other letters, in table names as well as in values.
  EXPECT_THAT(inv.Tables(), ::testing::Contains("Úètenky"));
  // 0x9D ("ť" in windows-1250) has no character in windows-1252.
  EXPECT_EQ(inv.One("select Address from Customers where CustomerID='FRANK'"),
            "Žlu\xEF\xBF\xBDouèký kùò 437");
  // A byte with no character in the chosen code page is reported in a note.
  EXPECT_THAT(r.notes, ::testing::Contains(HasSubstr("kódová stránka 1252 nezná")));
}

// ---- damaged files, targets, leftovers ------------------------------------------------------

TEST(ImportFailure, DamagedCatalogEndsWithAMessageAndLeavesNothing) {
  REQUIRE_JET_FILES();
  TempDir dir;
  ImportOptions o;
  o.source = JetPath("corrupt-catalog-loop.mdb");
  o.target = dir.File("out.mdb");
  // The library loops on this catalogue, so a short timeout checks that the import gives up after
  // 2 seconds instead of hanging.
  o.timeout_seconds = 2;
  try {
    ImportInventory(o);
    FAIL() << "the damaged file was imported";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("corrupt-catalog-loop.mdb se nepodařilo převést"));
    EXPECT_THAT(e.what(), HasSubstr("Cílový soubor nevznikl"));
    // The library loops reading this catalogue; how far it gets before that depends on
    // memory it reads without setting (with the address sanitizer's allocator it gets
    // through and the rows then clash), so either end is a message.
    EXPECT_THAT(e.what(), ::testing::AnyOf(HasSubstr("ani po 2 s nepokročilo"),
                                           HasSubstr("nelze zapsat")));
  }
  // Neither the target nor any temporary file may remain in the folder.
  EXPECT_TRUE(dir.Names().empty()) << ::testing::PrintToString(dir.Names());
}

TEST(ImportFailure, DamagedFileInPlaceKeepsTheOriginalUntouched) {
  REQUIRE_JET_FILES();
  TempDir dir;
  CopyFile(JetPath("corrupt-catalog-loop.mdb"), dir.File("Obce.mdb"));
  const std::string before = ReadFile(dir.File("Obce.mdb"));
  ImportOptions o;
  o.source = dir.File("Obce.mdb");
  // With no target, the import would convert Obce.mdb in place.
  o.timeout_seconds = 1;
  EXPECT_THROW(ImportInventory(o), ImportError);
  // After the failure only the original is left, with no .jet.mdb copy beside it, and its bytes
  // are unchanged.
  EXPECT_THAT(dir.Names(), ElementsAre("Obce.mdb"));
  EXPECT_EQ(ReadFile(dir.File("Obce.mdb")), before);
}

TEST(ImportFailure, CancelledImportLeavesNothing) {
  REQUIRE_JET_FILES();
  TempDir dir;
  ImportOptions o;
  o.source = JetPath("corrupt-catalog-loop.mdb");
  o.target = dir.File("out.mdb");
  // cancelled answers true from the start, so the import must stop at its first check of it.
  o.cancelled = [] { return true; };
  try {
    ImportInventory(o);
    FAIL() << "a cancelled import went on";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Import byl přerušen"));
  }
  EXPECT_TRUE(dir.Names().empty()) << ::testing::PrintToString(dir.Names());
}

TEST(ImportFailure, FilesThatAreNotJet) {
  TempDir dir;
  // Plain text under a .mdb name.
  std::ofstream(dir.File("text.mdb")) << "not a database at all, just some text";
  // A file made by the program's own data layer, holding one table, must be refused as an
  // inventory that is already converted.
  data::Connection::CreateDatabase(dir.File("inventory.mdb"));
  {
    data::Connection c;
    c.OpenFile(dir.File("inventory.mdb"));
    c.Execute("create table T (A LONG)");
  }
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {dir.File("missing.mdb"), "neexistuje"},
      {dir.File("text.mdb"), "není databáze Access"},
      {dir.File("inventory.mdb"), "už je evidencí tohoto programu"},
  };
  // With no target each file would convert in place. Each must fail with its own message instead.
  for (const Case& c : cases) {
    ImportOptions o;
    o.source = c.source;
    try {
      ImportInventory(o);
      ADD_FAILURE() << c.source;
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // Nothing was created or renamed beside the two files made here.
  EXPECT_THAT(dir.Names(), ElementsAre("inventory.mdb", "text.mdb"));
}

TEST(ImportTarget, InPlaceKeepsTheJetOriginalBesideTheNewInventory) {
  REQUIRE_JET_FILES();
  TempDir dir;
  CopyFile(JetPath("jackcess-testV2000.mdb"), dir.File("Obce.mdb"));
  const std::string original = ReadFile(dir.File("Obce.mdb"));
  ImportOptions o;
  o.source = dir.File("Obce.mdb");
  // With no target, the import runs in place.
  ImportResult r = ImportInventory(o);
  EXPECT_EQ(r.target, dir.File("Obce.mdb"));
  // The Jet original is kept renamed as Obce.jet.mdb, byte for byte as it was.
  EXPECT_EQ(r.kept_original, dir.File("Obce.jet.mdb"));
  EXPECT_THAT(dir.Names(), ElementsAre("Obce.jet.mdb", "Obce.mdb"));
  EXPECT_EQ(ReadFile(dir.File("Obce.jet.mdb")), original);
  // The viewer's data layer opens the new file.
  data::Connection c;
  c.OpenFile(dir.File("Obce.mdb"));
  EXPECT_THAT(c.TableNames(), ElementsAre("Table1", "Table2", "Table3", "Table4"));
  // The connection is closed before the file is opened again through SQLite directly.
  c.Close();
  {
    Inventory inv(dir.File("Obce.mdb"));
    EXPECT_THAT(inv.One("select sql from sqlite_master where name='Table4'"),
                HasSubstr("[data] TEXT(38)"));  // a replication id, kept as its text
  }

  // A second run finds an inventory, not a Jet file.
  EXPECT_THROW(ImportInventory(o), ImportError);
  // From the kept original: the target exists, so only with --force.
  ImportOptions again;
  // The kept file's planned target is Obce.mdb, which now exists. Without force the import fails
  // and names the option.
  again.source = dir.File("Obce.jet.mdb");
  try {
    ImportInventory(again);
    ADD_FAILURE() << "an existing inventory was overwritten";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("--force"));
  }
  again.force = true;
  // With force the target is replaced, nothing further is kept, and the kept original stays
  // unchanged.
  r = ImportInventory(again);
  EXPECT_EQ(r.target, dir.File("Obce.mdb"));
  EXPECT_TRUE(r.kept_original.empty());
  EXPECT_THAT(dir.Names(), ElementsAre("Obce.jet.mdb", "Obce.mdb"));
  EXPECT_EQ(ReadFile(dir.File("Obce.jet.mdb")), original);
}

TEST(ImportTarget, ExistingTargetOnlyWithForce) {
  REQUIRE_JET_FILES();
  TempDir dir;
  // The existing target is not even a database.
  std::ofstream(dir.File("cil.mdb")) << "keep me";
  EXPECT_THROW(Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb")), ImportError);
  // Without force the file is refused and left untouched.
  EXPECT_EQ(ReadFile(dir.File("cil.mdb")), "keep me");
  EXPECT_THAT(dir.Names(), ElementsAre("cil.mdb"));
  Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb"), true);
  // With force it is replaced by an SQLite file, recognised by the header text every SQLite
  // database starts with.
  EXPECT_EQ(ReadFile(dir.File("cil.mdb")).substr(0, 15), "SQLite format 3");
  EXPECT_THAT(dir.Names(), ElementsAre("cil.mdb"));
}

TEST(ImportTarget, TargetInUseIsRefused) {
  REQUIRE_JET_FILES();
  TempDir dir;
  Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb"));
  // Open in another process (the engine's locks belong to processes).
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  // The inner scope closes the child's connection before _exit. _exit ends the child without
  // running the test framework's exit handlers.
  if (pid == 0) {
    {
      data::Connection c;
      c.OpenFile(dir.File("cil.mdb"));
      c.TableNames();  // a read opens the log
      (void)!::write(ready[1], "x", 1);
      char b;
      (void)!::read(done[0], &b, 1);
    }
    ::_exit(0);
  }
  char b;
  // Waits until the child holds the file open, so the import meets the file in use.
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  try {
    Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb"), true);
    ADD_FAILURE() << "an inventory open in another program was replaced";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("je otevřena jiným programem"));
  }
  (void)!::write(done[1], "x", 1);
  ::waitpid(pid, nullptr, 0);
  // Closes all four pipe ends in the parent once the child has exited.
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

  // A log left behind by a program that did not close the file.
  std::ofstream(dir.File("cil.mdb-wal")) << "log";
  // A leftover -wal file beside the target is treated as the file being in use, and the message
  // names that file.
  try {
    Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb"), true);
    ADD_FAILURE() << "a target with a write-ahead log was replaced";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("cil.mdb-wal"));
  }
  // Once closed, it may be replaced.
  ::unlink(dir.File("cil.mdb-wal").c_str());
  // Once the log is removed, force replaces the target and no other file remains.
  Import(JetPath("jackcess-testV1997.mdb"), dir.File("cil.mdb"), true);
  EXPECT_THAT(dir.Names(), ElementsAre("cil.mdb"));
}

// ---- the imported file in the dataset layer ---------------------------------------------

TEST(ImportedInventory, BrowsesAndEditsThroughTheDatasetLayer) {
  REQUIRE_JET_FILES();
  TempDir dir;
  // Imports under the name the viewer expects.
  Import(JetPath("nwind-testdata.mdb"), dir.File("Obce.mdb"));
  // The data layer is given a Jet-style connection string naming the imported SQLite file.
  data::Connection con("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir.File("Obce.mdb"));
  // A catalogue table makes it an inventory the viewer can list.
  data::CreateTable(con, "_Tables",
                    {{"Title", "TEXT(255)"}, {"Name", "TEXT(255)"}, {"Table", "TEXT(255)"},
                     {"ShowItems", "TEXT(255)"}, {"SortItems", "TEXT(255)"},
                     {"FileItems", "TEXT(255)"}, {"Ciselniky", "MEMO"}, {"Parametry", "MEMO"},
                     {"Odkazy", "MEMO"}});
  // One catalogue row lists Orders, with the Ciselniky entry naming ShipVia, Shippers, ShipperID
  // and CompanyName.
  con.Execute("insert into _Tables (Title, Name, [Table], ShowItems, Ciselniky) values "
              "('Objednávky', 'Objednávky', 'Orders', '0..4', "
              "'ShipVia,Shippers,ShipperID,CompanyName')");
  data::Dataset tables(&con);
  tables.SetCommandText("select * from _Tables");
  tables.Open();
  // Filtering the catalogue must find the row for Orders.
  tables.SetFilter("Table='Orders'");
  tables.SetFiltered(true);
  ASSERT_FALSE(tables.Eof());

  data::Dataset list(&con);
  // Joins Orders with Shippers on ShipVia, as the Ciselniky entry names them.
  list.SetCommandText("select * from [Orders] A left outer join [Shippers] B on "
                      "B.[ShipperID]=A.[ShipVia] order by A.[OrderID]");
  list.Open();
  EXPECT_EQ(list.RecordCount(), 830);
  // The declared SQLite types come back as the dataset's field types: autonumber key, TEXT(5),
  // date, and currency.
  EXPECT_EQ(list.FieldByName("OrderID").DataType(), data::ftAutoInc);
  EXPECT_EQ(list.FieldByName("CustomerID").DataType(), data::ftString);
  EXPECT_EQ(list.FieldByName("CustomerID").Size(), 5);
  EXPECT_EQ(list.FieldByName("OrderDate").DataType(), data::ftDateTime);
  EXPECT_EQ(list.FieldByName("Freight").DataType(), data::ftCurrency);
  EXPECT_EQ(list.FieldByName("OrderID").AsInteger(), 10248);
  EXPECT_EQ(list.FieldByName("OrderDate").AsDateTime(), *text::DateTime::FromDate(1994, 8, 4));
  // The first order by OrderID, 10248, has a Freight of 32.38, shipped by Federal Shipping.
  EXPECT_DOUBLE_EQ(list.FieldByName("Freight").AsFloat(), 32.38);
  EXPECT_EQ(list.FieldByName("CompanyName").AsString(), "Federal Shipping");
  list.Close();

  data::Dataset products(&con);
  products.SetCommandText("select * from [Products] where [ProductID]=5");
  products.Open();
  // Product 5 is discontinued, and its boolean reads back as true.
  EXPECT_EQ(products.FieldByName("Discontinued").DataType(), data::ftBoolean);
  EXPECT_TRUE(products.FieldByName("Discontinued").AsBoolean());
  products.Close();

  data::Dataset employees(&con);
  employees.SetCommandText("select * from [Employees]");
  employees.Open();
  EXPECT_EQ(employees.FieldByName("Notes").DataType(), data::ftMemo);
  EXPECT_EQ(employees.FieldByName("Photo").DataType(), data::ftBlob);
  employees.Close();

  // A new record continues the autonumber.
  data::Dataset edit(&con);
  // OrderID=0 matches no row, which gives an empty dataset to append into.
  edit.SetCommandText("select * from [Orders] where [OrderID]=0");
  edit.Open();
  edit.Append();
  edit.FieldByName("CustomerID").SetAsString("FRANK");
  edit.Post();
  // The new key follows 11077, the highest imported key kept in sqlite_sequence.
  EXPECT_EQ(edit.FieldByName("OrderID").AsInteger(), 11078);
}

// ---- progress and the command line ------------------------------------------------------

class RecordingProgress : public ImportProgress {
 public:
  // Records begin, each table and end as text. Row progress is kept only as its last running
  // total.
  void Begin(int tables, std::int64_t rows) override {
    events.push_back("begin " + std::to_string(tables) + " " + std::to_string(rows));
  }
  void Table(int index, const std::string& name, std::int64_t rows) override {
    events.push_back("table " + std::to_string(index) + " " + name + " " + std::to_string(rows));
  }
  // The second argument is the running total over all tables, so its last value must equal the
  // file's row count.
  void Rows(std::int64_t, std::int64_t all_rows) override { last_rows = all_rows; }
  void End() override { events.push_back("end"); }
  std::vector<std::string> events;
  std::int64_t last_rows = 0;
};

TEST(ImportProgressTest, TablesAndRowsReachTheCaller) {
  REQUIRE_JET_FILES();
  TempDir dir;
  ImportOptions o;
  o.source = JetPath("czech-synthetic-jet3.mdb");
  o.target = dir.File("x.mdb");
  RecordingProgress p;
  ImportInventory(o, &p);
  // Expects 11 events: begin, one per each of the nine tables, and end. Tables are numbered from 0
  // in import order, from Order Details to Účtenky.
  ASSERT_EQ(p.events.size(), 11u);
  EXPECT_EQ(p.events.front(), "begin 9 4032");
  EXPECT_EQ(p.events[1], "table 0 Order Details 2155");
  EXPECT_EQ(p.events[9], "table 8 Účtenky 830");
  EXPECT_EQ(p.events.back(), "end");
  EXPECT_EQ(p.last_rows, 4032);
}

// Runs the command in-process with "import" as argv[0], capturing stdout and stderr. argv points
// into args, which lives until the function returns, so the pointers stay valid during the call.
int RunCommand(std::vector<std::string> args, std::string* out, std::string* err) {
  args.insert(args.begin(), "import");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int code = RunImportCommand(static_cast<int>(argv.size()), argv.data());
  *out = ::testing::internal::GetCapturedStdout();
  *err = ::testing::internal::GetCapturedStderr();
  return code;
}

TEST(ImportCommand, HelpUsageErrorsAndExitCodes) {
  std::string out, err;
  // Exit code 0 means help, 2 a usage error and 1 a failed import. A usage error's message goes to
  // stderr.
  EXPECT_EQ(RunCommand({"--help"}, &out, &err), 0);
  EXPECT_THAT(out, HasSubstr("Použití: evidor import [volby] ZDROJ.mdb [CÍL.mdb]"));
  EXPECT_THAT(out, HasSubstr("--code-page"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "chybí soubor"},
      {{"--bogus", "a.mdb"}, "neznámá volba --bogus"},
      {{"--code-page", "latin", "a.mdb"}, "kódová stránka \"latin\" není platná"},
      {{"--timeout=0", "a.mdb"}, "počet sekund \"0\""},
      {{"a.mdb", "b.mdb", "c.mdb"}, "nejvýš dva soubory"},
      {{"a.mdb", ""}, "cíl nesmí být prázdný"},  // not "convert in place"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCommand(c.args, &out, &err), 2) << c.message;
    EXPECT_THAT(err, HasSubstr(c.message));
  }
  // A syntactically valid call whose file is missing fails with exit code 1, not 2.
  EXPECT_EQ(RunCommand({"/nonexistent/x.mdb"}, &out, &err), 1);
  EXPECT_THAT(err, HasSubstr("evidor import: Soubor /nonexistent/x.mdb neexistuje."));
}

TEST(ImportCommand, SummaryOnSuccess) {
  REQUIRE_JET_FILES();
  TempDir dir;
  std::string out, err;
  // The code page is given as --code-page=windows-1250 and reported back as code page 1250, chosen
  // by the option.
  ASSERT_EQ(RunCommand({"--code-page=windows-1250", JetPath("czech-synthetic-jet3.mdb"),
                        dir.File("x.mdb")},
                       &out, &err),
            0)
      << err;
  EXPECT_THAT(out, HasSubstr("Evidence vytvořena: " + dir.File("x.mdb")));
  EXPECT_THAT(out, HasSubstr("kódová stránka 1250 podle volby --code-page"));
  // Counts are printed with a space as the thousands separator, so 4032 appears as "4 032".
  EXPECT_THAT(out, HasSubstr("Převedeno tabulek: 9, řádků: 4 032"));
  EXPECT_THAT(out, HasSubstr("  Účtenky"));
  EXPECT_THAT(out, HasSubstr("Uložené dotazy (22×)"));
  EXPECT_EQ(err, "");  // no progress bar when standard error is no terminal
}

}  // namespace
}  // namespace evidor::import
