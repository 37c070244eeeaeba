// A table reached through an ODBC driver (unixODBC) as a linked table of an inventory.
// Texts travel as UTF-16 (the driver converts from the database's encoding), numbers
// as numbers; the table is read whole per use, like the other linked sources.
#include "platform/data/link_remote.h"

#if !defined(_WIN32) && __has_include(<sql.h>)
#define EVIDOR_ODBC_LINKS 1
#include <sql.h>
#include <sqlext.h>
#endif

#include "platform/data/data.h"
#include "platform/text/text.h"

namespace evidor::data {

#ifdef EVIDOR_ODBC_LINKS
namespace {

// Appends the UTF-8 form of UTF-16 code units.
void AppendUtf16(std::string& out, const SQLWCHAR* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = p[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::basic_string<SQLWCHAR> ToUtf16(const std::string& s) {
  std::basic_string<SQLWCHAR> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = text::DecodeUtf8(s, pos);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (c >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(c);
    }
  }
  return out;
}

// The driver's first diagnostic: its state ("42P01") and message.
struct Diagnostic {
  std::string state;
  std::string message;
};

Diagnostic DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLWCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  Diagnostic d;
  if (SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message,
                                   static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]),
                                   &length))) {
    AppendUtf16(d.state, state, 5);
    std::size_t n = 0;
    while (n < sizeof message / sizeof message[0] && message[n]) ++n;
    AppendUtf16(d.message, message, n);
    while (!d.message.empty() && (d.message.back() == '\n' || d.message.back() == ' '))
      d.message.pop_back();
  }
  return d;
}

// The declared type (a Jet type name) for an ODBC column type.
std::string DeclaredForSqlType(SQLSMALLINT type, SQLULEN size) {
  switch (type) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return "SHORT";
    case SQL_INTEGER: return "LONG";
    case SQL_BIGINT: return "BIGINT";
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return "DOUBLE";
    case SQL_NUMERIC:
    case SQL_DECIMAL: return "DOUBLE";
    case SQL_BIT: return "BIT";
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_TIME: return "DATETIME";
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return size > 0 && size <= 4000 ? "TEXT(" + std::to_string(size) + ")" : "MEMO";
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return "OLE";
    default: return "MEMO";
  }
}

enum class Read { Integer, Float, Text, Binary };

Read ReadFor(SQLSMALLINT type) {
  switch (type) {
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: return Read::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return Read::Float;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return Read::Binary;
    default: return Read::Text;
  }
}

class OdbcSource : public LinkSource {
 public:
  OdbcSource(const std::string& connect, const std::string& remote) : remote_(remote) {
    label_ = "ODBC " + OdbcWithoutPassword(connect);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw Error("Propojenou databázi " + label_ + " nelze otevřít: správce ODBC nelze použít");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::basic_string<SQLWCHAR> wide = ToUtf16(connect);
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()),
                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      Diagnostic d = DiagnosticOf(SQL_HANDLE_DBC, dbc_);
      Free();
      throw Error("Propojenou databázi " + label_ + " nelze otevřít (" + d.message + ")");
    }
    connected_ = true;
    SQLWCHAR quote[4] = {};
    SQLSMALLINT length = 0;
    SQLGetInfoW(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length);
    std::string q;
    AppendUtf16(q, quote, quote[0] ? 1 : 0);
    quote_ = q == " " || q.empty() ? '"' : q[0];
    RemoteTableName name = SplitRemoteTableName(remote);
    table_ = (name.schema.empty() ? "" : Quote(name.schema) + ".") + Quote(name.table);
    table_name_ = name.table;

    // The columns as the driver describes a query that returns no rows.
    Statement st(dbc_);
    std::basic_string<SQLWCHAR> probe = ToUtf16("select * from " + table_ + " where 1=0");
    rc = SQLExecDirectW(st.h, probe.data(), static_cast<SQLINTEGER>(probe.size()));
    if (!SQL_SUCCEEDED(rc)) {
      Diagnostic d = DiagnosticOf(SQL_HANDLE_STMT, st.h);
      if (d.state == "42S02" || d.state == "42P01")
        throw Error("Tabulka " + remote + " v databázi " + label_ + " neexistuje");
      throw Error("Propojenou tabulku " + remote + " nelze číst (" + d.message + ")");
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(st.h, &count);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      SQLWCHAR col[256] = {};
      SQLSMALLINT col_length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(st.h, i, col, 255, &col_length, &type, &size, &digits, &nullable);
      std::string col_name;
      AppendUtf16(col_name, col, static_cast<std::size_t>(col_length < 255 ? col_length : 255));
      // A driver may hand yes/no columns over as characters ("1", "0"); its type name
      // still says what they are.
      SQLWCHAR type_name[64] = {};
      SQLSMALLINT name_length = 0;
      SQLColAttributeW(st.h, i, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &name_length,
                       nullptr);
      std::size_t units = 0;
      while (units < 63 && type_name[units]) ++units;
      std::string type_text;
      AppendUtf16(type_text, type_name, units);
      type_text = text::FoldCase(type_text);
      if (type_text == "bool" || type_text == "boolean") type = SQL_BIT;
      columns_.push_back({col_name, DeclaredForSqlType(type, size)});
      reads_.push_back(ReadFor(type));
    }
  }
  ~OdbcSource() override { Free(); }

  std::vector<LinkRow> ReadAll() override {
    Statement st(dbc_);
    std::basic_string<SQLWCHAR> q = ToUtf16("select * from " + table_);
    if (!SQL_SUCCEEDED(SQLExecDirectW(st.h, q.data(), static_cast<SQLINTEGER>(q.size()))))
      throw Error("Propojenou tabulku " + remote_ + " nelze číst (" +
                  DiagnosticOf(SQL_HANDLE_STMT, st.h).message + ")");
    std::vector<LinkRow> rows;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(st.h))) {
      LinkRow row;
      row.rowid = static_cast<std::int64_t>(rows.size()) + 1;
      for (std::size_t i = 0; i < reads_.size(); ++i)
        row.cells.push_back(Cell(st.h, static_cast<SQLUSMALLINT>(i + 1), reads_[i]));
      rows.push_back(std::move(row));
    }
    if (rc != SQL_NO_DATA)
      throw Error("Propojenou tabulku " + remote_ + " nelze číst (" +
                  DiagnosticOf(SQL_HANDLE_STMT, st.h).message + ")");
    return rows;
  }
  void Update(std::int64_t, const std::vector<LinkCell>&) override { Refuse(); }
  std::int64_t Insert(const std::vector<LinkCell>&) override { Refuse(); }
  void Remove(std::int64_t) override { Refuse(); }

 private:
  struct Statement {
    explicit Statement(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    SQLHSTMT h = SQL_NULL_HSTMT;
  };

  [[noreturn]] void Refuse() {
    throw Error("Tabulka " + table_name_ + " propojená přes ODBC je jen pro čtení, změny do ní "
                "nelze uložit");
  }

  // The name in the driver's identifier quotes, an inner quote doubled.
  std::string Quote(const std::string& name) const {
    std::string out(1, quote_);
    for (char c : name) {
      out += c;
      if (c == quote_) out += quote_;
    }
    return out + quote_;
  }

  static LinkCell Cell(SQLHSTMT st, SQLUSMALLINT col, Read read) {
    LinkCell c;
    SQLLEN indicator = 0;
    switch (read) {
      case Read::Integer: {
        SQLBIGINT v = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof v, &indicator)) &&
            indicator != SQL_NULL_DATA) {
          c.kind = LinkCell::Integer;
          c.i = v;
        }
        return c;
      }
      case Read::Float: {
        double v = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof v, &indicator)) &&
            indicator != SQL_NULL_DATA) {
          c.kind = LinkCell::Float;
          c.d = v;
        }
        return c;
      }
      case Read::Binary: {
        char buf[4096];
        for (;;) {
          SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, buf, sizeof buf, &indicator);
          if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) break;
          c.kind = LinkCell::Text;
          std::size_t got = indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof buf)
                                ? sizeof buf
                                : static_cast<std::size_t>(indicator);
          c.s.append(buf, got);
          if (rc == SQL_SUCCESS) break;
        }
        return c;
      }
      case Read::Text: {
        // Long texts come in pieces; each piece but the last fills the buffer (less its
        // terminating zero).
        SQLWCHAR buf[2048];
        for (;;) {
          SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof buf, &indicator);
          if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) break;
          c.kind = LinkCell::Text;
          std::size_t units = sizeof buf / sizeof buf[0] - 1;
          if (indicator != SQL_NO_TOTAL && indicator >= 0 &&
              static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < units)
            units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
          AppendUtf16(c.s, buf, units);
          if (rc == SQL_SUCCESS) break;
        }
        return c;
      }
    }
    return c;
  }

  void Free() {
    if (dbc_) {
      if (connected_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
    }
    if (env_) {
      SQLFreeHandle(SQL_HANDLE_ENV, env_);
      env_ = SQL_NULL_HENV;
    }
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  char quote_ = '"';
  std::string remote_, table_, table_name_, label_;
  std::vector<Read> reads_;
};

}  // namespace

std::unique_ptr<LinkSource> OpenOdbcLinkSource(const std::string& connect,
                                               const std::string& remote) {
  return std::make_unique<OdbcSource>(connect, remote);
}

bool OdbcReachesServerSession(const std::string& connect, const std::string& pid,
                              const std::string& started, const std::string& database) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool same = false;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::basic_string<SQLWCHAR> wide = ToUtf16(connect);
  if (SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, wide.data(),
                                      static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT))) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    // The three values are bound as parameters, never written into the statement.
    std::basic_string<SQLWCHAR> q = ToUtf16(
        "select count(*) from pg_stat_activity where pid = cast(? as integer) "
        "and cast(pg_postmaster_start_time() as text) = ? and datname = ? "
        "and current_database() = datname");
    std::basic_string<SQLWCHAR> values[3] = {ToUtf16(pid), ToUtf16(started), ToUtf16(database)};
    SQLLEN lengths[3];
    bool bound = true;
    for (int i = 0; i < 3; ++i) {
      lengths[i] = static_cast<SQLLEN>(values[i].size() * sizeof(SQLWCHAR));
      bound = bound && SQL_SUCCEEDED(SQLBindParameter(
                           st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                           SQL_WVARCHAR, values[i].size() + 1, 0, values[i].data(),
                           lengths[i], &lengths[i]));
    }
    SQLBIGINT count = 0;
    SQLLEN indicator = 0;
    if (bound && SQL_SUCCEEDED(SQLExecDirectW(st, q.data(), static_cast<SQLINTEGER>(q.size()))) &&
        SQL_SUCCEEDED(SQLFetch(st)) &&
        SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &count, sizeof count, &indicator)))
      same = indicator != SQL_NULL_DATA && count > 0;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return same;
}

#else

bool OdbcReachesServerSession(const std::string&, const std::string&, const std::string&,
                              const std::string&) {
  return false;
}

std::unique_ptr<LinkSource> OpenOdbcLinkSource(const std::string&, const std::string& remote) {
  throw Error("Tabulky přes ODBC nelze na této platformě propojit (tabulka " + remote + ")");
}

#endif

}  // namespace evidor::data
