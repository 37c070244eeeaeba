/*
 * Reads a Jet database through mdbtools and turns its stored bytes into plain values.
 * JetFile::Impl holds the open library handle, the chosen code page and a converter for Jet 3
 * texts, and it caches the catalogue. Catalog() reads the catalogue once, and Table() and
 * ScanRows() then open each table by name through Impl::Open. ScanRows re-cracks every fetched row
 * to find each value's bytes and null flag. It decodes those bytes with the free functions: Jet 4
 * text, currency, decimals, GUIDs and long values that follow page chains.
 */
#include "tools/import/jet_reader.h"

// The library's header needs glib and iconv declared first when read from C++.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/text/text.h"

namespace evidor::import {

namespace {

// Mask used on offsets returned by mdb_find_row and mdb_find_pg_row before they index into the
// page buffer.
constexpr int kOffsetMask = 0x1fff;  // row offsets carry flags in their top bits
// Inline long values start after this many header bytes; the first four hold the length and flags,
// and the next four hold the page/row pointer of the first stored part.
constexpr std::size_t kLongValueHeader = 12;

// Builds the value byte by byte, so the result does not depend on the host's byte order; for
// example, bytes 01 00 00 80 give 0x80000001.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Low word first: eight bytes are read as two little-endian halves.
std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

template <typename T>
T LoadAs(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // Jet stores little-endian, as does this machine
  return v;
}

// Safe for prefixes longer than `s`, because substr clamps the count.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Lets TablePtr free a table definition with the library's own call, so every throw after Open
// leaks nothing.
struct TableDefDeleter {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

// Maps the library's type codes onto JetType; any other code becomes Unknown, and ScanRows leaves
// such values NULL.
JetType TypeOf(const MdbColumn* col) {
  switch (col->col_type) {
    case MDB_BOOL: return JetType::Bool;
    case MDB_BYTE: return JetType::Byte;
    case MDB_INT: return JetType::Short;
    case MDB_LONGINT: return JetType::Long;
    case MDB_MONEY: return JetType::Money;
    case MDB_FLOAT: return JetType::Single;
    case MDB_DOUBLE: return JetType::Double;
    case MDB_DATETIME: return JetType::DateTime;
    case MDB_BINARY: return JetType::Binary;
    case MDB_TEXT: return JetType::Text;
    case MDB_OLE: return JetType::Ole;
    case MDB_MEMO: return JetType::Memo;
    case MDB_REPID: return JetType::Guid;
    case MDB_NUMERIC: return JetType::Decimal;
    case MDB_COMPLEX: return JetType::Complex;
    default: return JetType::Unknown;
  }
}

// The first three groups are stored little-endian and are printed reversed, while the last eight
// bytes are printed in stored order; bytes 00 01 02 03 04 05 06 07 … give
// "{03020100-0504-0706-0809-…}".
std::string GuidText(const unsigned char* k) {
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                k[3], k[2], k[1], k[0], k[5], k[4], k[7], k[6], k[8], k[9], k[10], k[11],
                k[12], k[13], k[14], k[15]);
  return buf;
}

// Joins valid surrogate pairs into one code point; for example, D83D DE00 gives (0x3D << 10) +
// 0x10000 + 0x200 = 0x1F600. A lone surrogate of either half becomes U+FFFD and adds one to
// `replaced` when it is given.
void AppendUtf16(std::string& out, const std::u16string& units, std::int64_t* replaced) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      if (replaced) ++*replaced;
    }
    text::AppendUtf8(out, c);
  }
}

}  // namespace

// ---- value decoding ---------------------------------------------------------------------

std::string DecodeJet4Text(std::string_view bytes, std::int64_t* replaced) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::u16string units;
  units.reserve(n);
  // Compressed text starts in one-byte mode, so FF FE 41 42 decodes to "AB"; each zero byte flips
  // between one-byte and two-byte units and is itself dropped.
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    bool compressed = true;
    std::size_t i = 2;
    while (i < n) {
      if (b[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(b[i]);
        ++i;
      } else if (i + 1 < n) {
        units.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
        i += 2;
      } else {
        break;  // half a unit at the end
      }
    }
  } else {
    // Plain UTF-16LE: an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < n; i += 2)
      units.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
  }
  std::string out;
  out.reserve(units.size());
  AppendUtf16(out, units, replaced);
  return out;
}

std::string MoneyText(std::int64_t ten_thousandths) {
  bool negative = ten_thousandths < 0;
  // Negating in unsigned arithmetic keeps the smallest int64 valid. For example, -12345 gives
  // "-1.2345" and 5 gives "0.0005".
  std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(ten_thousandths)
                             : static_cast<std::uint64_t>(ten_thousandths);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(m / 10000),
                static_cast<unsigned long long>(m % 10000));
  return buf;
}

std::string DecimalText(std::string_view bytes, int scale) {
  // Shorter input yields an empty string instead of reading past the end.
  if (bytes.size() < 17) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  bool negative = (b[0] & 0x80) != 0;
  // Words from the most significant one.
  std::array<std::uint32_t, 4> words{};
  // The first byte is the sign, so word w starts at byte 1 + 4w.
  for (int w = 0; w < 4; ++w) words[static_cast<std::size_t>(w)] = Le32(b + 1 + 4 * w);
  std::string digits;
  auto is_zero = [&] { return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0; };
  // Repeated long division of the 128-bit magnitude by 10, from the most significant word down,
  // yields the digits least significant first.
  while (!is_zero()) {
    std::uint64_t rem = 0;
    for (std::uint32_t& w : words) {
      std::uint64_t cur = rem << 32 | w;
      w = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
    }
    digits.push_back(static_cast<char>('0' + rem));
  }
  if (scale < 0) scale = 0;
  while (digits.size() <= static_cast<std::size_t>(scale)) digits.push_back('0');
  // A negative zero prints without a sign.
  std::string out = negative && digits.find_first_not_of('0') != std::string::npos ? "-" : "";
  for (std::size_t i = digits.size(); i-- > 0;) {
    out.push_back(digits[i]);
    // The point goes after the digit whose index equals the scale; for example, digits of 12345
    // with scale 2 print "123.45".
    if (i == static_cast<std::size_t>(scale) && scale > 0) out.push_back('.');
  }
  return out;
}

double SingleToDouble(float value) {
  // NaN and infinities skip the text round trip, since from_chars output for them is not needed.
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[32];
  // to_chars without a precision gives the shortest text that reads back as the same float;
  // parsing it as a double then drops the float's binary tail.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// ---- the file ---------------------------------------------------------------------------

struct JetFile::Impl {
  std::string path;
  MdbHandle* mdb = nullptr;
  int version = 0;
  int code_page = 0;
  bool overridden = false;
  // Opened only for Jet 3 files; while it stays invalid, CodePageText returns bytes unchanged.
  iconv_t text_cd = reinterpret_cast<iconv_t>(-1);  // Jet 3 code page -> UTF-8
  // Bounds the length of a long-value page chain in ReadLongValue; it stays 0 when stat fails.
  std::uint64_t pages = 0;                           // pages in the file
  bool catalog_read = false;
  JetCatalog catalog;

  ~Impl() {
    if (text_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(text_cd);
    if (mdb) mdb_close(mdb);
  }

  // Searches the library's full catalogue, system tables included, so Open can reach
  // MSysRelationships; a missing name raises JetError.
  MdbCatalogEntry* FindTable(std::string_view name) {
    Catalog();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (e->object_type == MDB_TABLE && name == e->object_name) return e;
    }
    throw JetError("Tabulka \"" + std::string(name) + "\" v souboru " + path + " není.");
  }

  // Columns and indexes are read right after the definition, so every caller gets a complete
  // table.
  TablePtr Open(std::string_view name) {
    MdbCatalogEntry* e = FindTable(name);
    TablePtr t(mdb_read_table(e));
    if (!t) {
      throw JetError("Definici tabulky \"" + std::string(name) + "\" nelze přečíst: soubor " +
                     path + " je poškozený.");
    }
    mdb_read_columns(t.get());
    mdb_read_indices(t.get());
    return t;
  }

  const JetCatalog& Catalog();
  std::int64_t CountRelationships();
  std::string CodePageText(std::string_view bytes, std::int64_t* replaced);
  std::string Text(std::string_view bytes, std::int64_t* replaced) {
    return version == 3 ? CodePageText(bytes, replaced) : DecodeJet4Text(bytes, replaced);
  }
  bool ReadLongValue(const unsigned char* p, std::size_t size, std::string& out);
};

JetFile::JetFile(const std::string& path, int code_page) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.path = path;
  m.mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (!m.mdb) throw JetError("Soubor " + path + " nelze otevřít jako databázi Access (Jet).");
  // Any version other than Jet 3 is treated as 4.
  m.version = m.mdb->f->jet_version == MDB_VER_JET3 ? 3 : 4;
  m.overridden = code_page > 0;
  // Order of choice: the caller's code page, then the header's, then 1252.
  m.code_page = code_page > 0 ? code_page : (m.mdb->f->code_page ? m.mdb->f->code_page : 1252);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && m.mdb->fmt->pg_size > 0)
    m.pages = static_cast<std::uint64_t>(st.st_size) / static_cast<std::uint64_t>(m.mdb->fmt->pg_size) + 1;

  // Names are decoded by the library: make it use our code page and UTF-8 whatever
  // the environment says.
  std::string from = m.version == 3 ? "CP" + std::to_string(m.code_page) : "UCS-2LE";
  iconv_t names = iconv_open("UTF-8", from.c_str());
  if (names == reinterpret_cast<iconv_t>(-1)) {
    throw JetError("Kódovou stránku " + std::to_string(m.code_page) +
                   " tento systém nezná; zvolte jinou (například 1250).");
  }
  // Replaces the library's converter, so it decodes names with the chosen code page for Jet 3 and
  // UCS-2LE for Jet 4.
  if (m.mdb->iconv_in != reinterpret_cast<iconv_t>(-1)) iconv_close(m.mdb->iconv_in);
  m.mdb->iconv_in = names;
  // A separate converter is used for value texts, because the library's converter is used on its
  // own behalf.
  if (m.version == 3) m.text_cd = iconv_open("UTF-8", from.c_str());
}

JetFile::~JetFile() = default;

int JetFile::Version() const { return impl_->version; }
int JetFile::CodePage() const { return impl_->code_page; }
bool JetFile::CodePageOverridden() const { return impl_->overridden; }
const JetCatalog& JetFile::Catalog() { return impl_->Catalog(); }

const JetCatalog& JetFile::Impl::Catalog() {
  // The catalogue is read once; later calls return the cached copy.
  if (catalog_read) return catalog;
  if (!mdb_read_catalog(mdb, MDB_ANY)) {
    throw JetError("Katalog tabulek souboru " + path + " nelze přečíst: soubor je poškozený.");
  }
  // Set before CountRelationships, whose Open calls Catalog() again; without it, that call would
  // recurse.
  catalog_read = true;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    std::string_view name = e->object_name;
    // Tables are filtered by mdb_is_user_table instead, and the other objects by this name and
    // flag test.
    bool hidden = StartsWith(name, "MSys") || StartsWith(name, "~") ||
                  (static_cast<unsigned>(e->flags) & 0x80000000u) != 0;
    switch (e->object_type) {
      case MDB_TABLE:
        if (mdb_is_user_table(e)) catalog.tables.emplace_back(name);
        break;
      case MDB_LINKED_TABLE:
        if (!hidden) catalog.linked_tables.emplace_back(name);
        break;
      case MDB_QUERY:
        if (!hidden) catalog.queries.emplace_back(name);
        break;
      case MDB_FORM:
        if (!hidden) ++catalog.forms;
        break;
      case MDB_REPORT:
        if (!hidden) ++catalog.reports;
        break;
      case MDB_MACRO:
        if (!hidden) ++catalog.macros;
        break;
      case MDB_MODULE:
        if (!hidden) ++catalog.modules;
        break;
      default:
        break;
    }
  }
  try {
    catalog.relationships = CountRelationships();
  } catch (const JetError&) {
    // Any JetError while reading relationships, such as a missing table or damaged definition,
    // leaves the count at 0.
    catalog.relationships = 0;  // a file without the table has none
  }
  return catalog;
}

// Relationships between user tables: one row per column pair, so distinct names count.
std::int64_t JetFile::Impl::CountRelationships() {
  TablePtr t = Open("MSysRelationships");
  int name_col = -1, from_col = -1, to_col = -1;
  for (unsigned i = 0; i < t->num_cols; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
    std::string_view n = col->name;
    if (n == "szRelationship") name_col = static_cast<int>(i);
    if (n == "szObject") from_col = static_cast<int>(i);
    if (n == "szReferencedObject") to_col = static_cast<int>(i);
  }
  // A table without the expected columns counts as having no relationships.
  if (name_col < 0 || from_col < 0 || to_col < 0) return 0;
  std::set<std::string> names;
  std::vector<MdbField> fields(t->num_cols);
  mdb_rewind_table(t.get());
  while (mdb_fetch_row(t.get())) {
    int start = 0;
    std::size_t len = 0;
    // The row just fetched is taken as cur_row - 1; rows that cannot be located or cracked are
    // skipped.
    if (mdb_find_row(mdb, static_cast<int>(t->cur_row) - 1, &start, &len) != 0) continue;
    if (mdb_crack_row(t.get(), start & kOffsetMask, len, fields.data()) < 0) continue;
    std::string values[3];
    int wanted[3] = {name_col, from_col, to_col};
    for (const MdbField& f : fields) {
      for (int k = 0; k < 3; ++k) {
        if (f.colnum == wanted[k] && !f.is_null && f.siz > 0 && f.start >= 0 &&
            f.start + f.siz <= static_cast<int>(mdb->fmt->pg_size)) {
          values[k] = Text({reinterpret_cast<const char*>(mdb->pg_buf) + f.start,
                            static_cast<std::size_t>(f.siz)},
                           nullptr);
        }
      }
    }
    // Relationships touching a system table on either side are left out.
    if (StartsWith(values[1], "MSys") || StartsWith(values[2], "MSys")) continue;
    // A set is used because a relationship over two column pairs has two rows with one name, and
    // it counts once.
    names.insert(values[0]);
  }
  return static_cast<std::int64_t>(names.size());
}

std::string JetFile::Impl::CodePageText(std::string_view bytes, std::int64_t* replaced) {
  bool ascii = true;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Pure ASCII texts, and texts with no converter, are passed through unchanged.
  if (ascii || text_cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  // Resets the converter's shift state, which a previous text may have left set.
  iconv(text_cd, nullptr, nullptr, nullptr, nullptr);
  // Four output bytes per input byte plus slack cover any single-byte code page.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(text_cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: four bytes a character suffice
    // A byte the code page leaves undefined.
    ++in;
    --in_left;
    if (out_left >= 3) {
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      out_left -= 3;
    }
    if (replaced) ++*replaced;
  }
  // Trims the buffer to what was written.
  out.resize(out.size() - out_left);
  return out;
}

// Long texts and binary values: inline, on one page of their own, or a chain of pages.
// False when the value is damaged; `out` then holds what could be read.
bool JetFile::Impl::ReadLongValue(const unsigned char* p, std::size_t size, std::string& out) {
  out.clear();
  if (size < kLongValueHeader) return true;  // an empty value
  std::uint32_t header = Le32(p);
  // The low 30 bits give the value's length, and the top bits choose how it is stored.
  std::size_t declared = header & 0x3fffffffu;
  // Inline: the bytes follow the header, and every byte after it is taken.
  if (header & 0x80000000u) {
    out.assign(reinterpret_cast<const char*>(p) + kLongValueHeader, size - kLongValueHeader);
    return true;
  }
  int pg_row = static_cast<int>(Le32(p + 4));
  void* buf = nullptr;
  int off = 0;
  std::size_t len = 0;
  // Single page: one row holds the whole value, which is cut to the declared length; a shorter row
  // reports damage.
  if (header & 0x40000000u) {
    if (mdb_find_pg_row(mdb, pg_row, &buf, &off, &len) != 0) return false;
    off &= kOffsetMask;
    out.assign(static_cast<const char*>(buf) + off, len);
    if (out.size() > declared) out.resize(declared);
    return out.size() == declared;
  }
  // A value with neither storage bit may not carry other high flags.
  if ((header & 0xff000000u) != 0) return false;  // flags nobody knows
  // A chain that visits more pages than the file has is a loop.
  std::uint64_t hops = 0;
  while (pg_row != 0 && out.size() < declared) {
    if (++hops > pages) return false;
    if (mdb_find_pg_row(mdb, pg_row, &buf, &off, &len) != 0 || len < 4) return false;
    off &= kOffsetMask;
    const auto* row = static_cast<const unsigned char*>(buf) + off;
    // Each row of the chain begins with the page/row pointer of the next part, and zero ends the
    // chain.
    pg_row = static_cast<int>(Le32(row));
    out.append(reinterpret_cast<const char*>(row) + 4, len - 4);
  }
  // The loop may overshoot on the last part; the result is true only when exactly the declared
  // length was gathered.
  if (out.size() > declared) out.resize(declared);
  return out.size() == declared;
}

JetTableDef JetFile::Table(const std::string& name) {
  Impl& m = *impl_;
  TablePtr t = m.Open(name);
  JetTableDef def;
  def.name = name;
  def.rows = t->num_rows;
  for (unsigned i = 0; i < t->num_cols; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
    JetColumnDef c;
    c.name = col->name;
    c.type = TypeOf(col);
    c.raw_type = col->col_type;
    c.size = col->col_size;
    if (c.type == JetType::Text) {
      // For example, a Jet 4 text column with 100 stored bytes becomes 50 characters; a size of
      // zero or less becomes 255.
      if (m.version != 3) c.size /= 2;  // Jet 4 sizes count bytes of UTF-16
      if (c.size <= 0) c.size = 255;
    }
    if (c.type == JetType::Decimal) {
      // Which of the two bytes the library calls precision is not settled across its
      // versions; the scale is never the larger one.
      c.precision = std::max(col->col_prec, col->col_scale);
      c.scale = std::min(col->col_prec, col->col_scale);
    }
    // Only long integer columns can be autonumber.
    c.autonumber = c.type == JetType::Long && col->is_long_auto;
    const char* required = mdb_col_get_prop(col, "Required");
    // Only a property value starting with y or Y counts as set.
    c.required = required && (required[0] == 'y' || required[0] == 'Y');
    c.has_default = mdb_col_get_prop(col, "DefaultValue") != nullptr;
    def.columns.push_back(std::move(c));
  }
  for (unsigned i = 0; i < t->num_idxs; ++i) {
    auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(t->indices, i));
    if (idx->index_type == 2 || idx->num_keys == 0) continue;  // a relationship's entry
    JetIndexDef x;
    x.name = idx->name;
    x.primary = idx->index_type == 1;
    // A primary key is always unique.
    x.unique = x.primary || (idx->flags & MDB_IDX_UNIQUE) != 0;
    bool valid = true;
    for (unsigned k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
      // Key column numbers are 1-based; if any key falls outside the table's columns, the whole
      // index is dropped.
      int column = idx->key_col_num[k] - 1;
      if (column < 0 || column >= static_cast<int>(t->num_cols)) {
        valid = false;
        break;
      }
      // A nonzero order byte marks the key descending.
      x.keys.push_back({column, idx->key_col_order[k] != 0});
    }
    if (valid) def.indexes.push_back(std::move(x));
  }
  return def;
}

void JetFile::ScanRows(const std::string& name,
                       const std::function<void(const std::vector<JetValue>& row)>& on_row,
                       JetValueFaults& faults) {
  Impl& m = *impl_;
  TablePtr t = m.Open(name);
  MdbHandle* mdb = m.mdb;
  const unsigned ncols = t->num_cols;
  const int pg_size = static_cast<int>(mdb->fmt->pg_size);
  std::vector<MdbColumn*> cols(ncols);
  std::vector<JetType> types(ncols);
  for (unsigned i = 0; i < ncols; ++i) {
    cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
    types[i] = TypeOf(cols[i]);
  }
  std::vector<MdbField> fields(ncols);
  std::vector<JetValue> row(ncols);
  std::string long_value;

  mdb_rewind_table(t.get());
  while (mdb_fetch_row(t.get())) {
    // The fetch leaves the row's page loaded; cracking the row again gives each value's
    // place and its null flag, which the library's text forms lose.
    int start = 0;
    std::size_t len = 0;
    if (mdb_find_row(mdb, static_cast<int>(t->cur_row) - 1, &start, &len) != 0 ||
        mdb_crack_row(t.get(), start & kOffsetMask, len, fields.data()) < 0) {
      ++faults.damaged_rows;
      continue;
    }
    // The row vector is reused, so every value is reset to NULL first; a field that is damaged or
    // skipped then reads as NULL.
    for (JetValue& v : row) v.kind = JetValue::Null;
    for (unsigned i = 0; i < ncols; ++i) {
      const MdbField& f = fields[i];
      // Fields whose column number lies outside the table are ignored.
      if (f.colnum < 0 || f.colnum >= static_cast<int>(ncols)) continue;
      JetValue& v = row[static_cast<std::size_t>(f.colnum)];
      JetType type = types[static_cast<std::size_t>(f.colnum)];
      // Checked before is_null because, for booleans, the null bit is the value itself.
      if (type == JetType::Bool) {
        // A yes/no value lives in the null mask: set is yes.
        v.kind = JetValue::Integer;
        v.integer = f.is_null ? 0 : 1;
        continue;
      }
      if (f.is_null) continue;
      // A value not wholly inside the page is left NULL and counted as damaged.
      if (f.start < 0 || f.siz < 0 || f.start + f.siz > pg_size) {
        ++faults.damaged_rows;
        continue;
      }
      const unsigned char* p = mdb->pg_buf + f.start;
      const auto size = static_cast<std::size_t>(f.siz);
      // Fixed-size types need at least their width; a shorter value stays NULL and counts once, so
      // one row can add several.
      auto need = [&](std::size_t n) {
        if (size >= n) return true;
        ++faults.damaged_rows;
        return false;
      };
      switch (type) {
        case JetType::Byte:
          if (!need(1)) break;
          v.kind = JetValue::Integer;
          v.integer = p[0];
          break;
        case JetType::Short:
          if (!need(2)) break;
          v.kind = JetValue::Integer;
          v.integer = LoadAs<std::int16_t>(p);
          break;
        case JetType::Long:
        // Complex keys are read as 32-bit integers, like Long.
        case JetType::Complex:
          if (!need(4)) break;
          v.kind = JetValue::Integer;
          v.integer = LoadAs<std::int32_t>(p);
          break;
        case JetType::Money:
          if (!need(8)) break;
          v.kind = JetValue::Decimal;
          v.bytes = MoneyText(static_cast<std::int64_t>(Le64(p)));
          break;
        case JetType::Single:
          if (!need(4)) break;
          v.kind = JetValue::Real;
          v.real = SingleToDouble(LoadAs<float>(p));
          break;
        case JetType::Double:
          if (!need(8)) break;
          v.kind = JetValue::Real;
          v.real = LoadAs<double>(p);
          break;
        case JetType::DateTime:
          if (!need(8)) break;
          v.kind = JetValue::Date;
          // The stored double is kept as is: days, with the time as the fraction.
          v.real = LoadAs<double>(p);
          break;
        case JetType::Guid:
          if (!need(16)) break;
          v.kind = JetValue::Text;
          v.bytes = GuidText(p);
          break;
        case JetType::Decimal:
          if (!need(17)) break;
          v.kind = JetValue::Decimal;
          // Uses the same smaller-of-two rule for the scale as Table().
          v.bytes = DecimalText({reinterpret_cast<const char*>(p), 17},
                                std::min(cols[static_cast<std::size_t>(f.colnum)]->col_prec,
                                         cols[static_cast<std::size_t>(f.colnum)]->col_scale));
          break;
        case JetType::Binary:
          v.kind = JetValue::Blob;
          v.bytes.assign(reinterpret_cast<const char*>(p), size);
          break;
        case JetType::Text:
          v.kind = JetValue::Text;
          v.bytes = m.Text({reinterpret_cast<const char*>(p), size}, &faults.replaced_characters);
          break;
        case JetType::Memo:
        case JetType::Ole:
          // A damaged long value is still stored, with whatever part could be read.
          if (!m.ReadLongValue(p, size, long_value)) ++faults.damaged_long_values;
          if (type == JetType::Memo) {
            v.kind = JetValue::Text;
            v.bytes = m.Text(long_value, &faults.replaced_characters);
          } else {
            v.kind = JetValue::Blob;
            v.bytes.swap(long_value);
          }
          break;
        case JetType::Bool:
        case JetType::Unknown:
          break;
      }
    }
    // The callback receives the shared vector and must copy anything it keeps past the call.
    on_row(row);
  }
}

}  // namespace evidor::import
