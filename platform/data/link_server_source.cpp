// A table of a PostgreSQL database as a linked table of an inventory file.
#include "platform/data/link_remote.h"

#ifndef _WIN32
#include <libpq-fe.h>
#endif

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/pg_session.h"

namespace evidor::data {

RemoteTableName SplitRemoteTableName(const std::string& remote) {
  std::size_t dot = remote.find('.');
  if (dot == std::string::npos) return {"", remote};
  return {remote.substr(0, dot), remote.substr(dot + 1)};
}

std::string OdbcWithoutPassword(const std::string& connect) {
  std::string out;
  std::size_t start = 0;
  while (start < connect.size()) {
    // A value in braces may hold ";" ("PWD={a;b}").
    std::size_t end = start;
    bool braced = false;
    while (end < connect.size() && (braced || connect[end] != ';')) {
      if (connect[end] == '{') braced = true;
      else if (connect[end] == '}') braced = false;
      ++end;
    }
    std::string part = connect.substr(start, end - start);
    std::string key = part.substr(0, part.find('='));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key != "PWD" && key != "PASSWORD" && !part.empty())
      out += (out.empty() ? "" : ";") + part;
    start = end + 1;
  }
  return out;
}

// A connection text that cannot be taken apart is kept only when it can hold no password:
// neither a password keyword nor an address ("postgresql://user:secret@host").
std::string UnparsedConnInfoWithoutPassword(const std::string& conninfo) {
  bool mayHoldPassword = conninfo.find("password") != std::string::npos ||
                         conninfo.find("://") != std::string::npos;
  return mayHoldPassword ? std::string("(?)") : conninfo;
}

#ifndef _WIN32

std::string ConnInfoWithoutPassword(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  if (err) PQfreemem(err);
  if (!options) return UnparsedConnInfoWithoutPassword(conninfo);
  std::string out;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || std::string(o->keyword) == "password") continue;
    std::string value = "'";
    for (const char* p = o->val; *p; ++p) {
      if (*p == '\'' || *p == '\\') value += '\\';
      value += *p;
    }
    out += (out.empty() ? "" : " ") + std::string(o->keyword) + "=" + value + "'";
  }
  PQconninfoFree(options);
  return out;
}

namespace {

// The declared type (a Jet type name) the dataset layer maps to the kind of a server
// column.
std::string DeclaredForKind(FieldType kind, int size) {
  switch (kind) {
    case ftAutoInc: return "COUNTER";
    case ftSmallint: return "SHORT";
    case ftInteger: return "LONG";
    case ftLargeint: return "BIGINT";
    case ftFloat: return "DOUBLE";
    case ftCurrency: return "CURRENCY";
    case ftBoolean: return "BIT";
    case ftDate:
    case ftTime:
    case ftDateTime: return "DATETIME";
    case ftString:
    case ftFixedChar:
    case ftWideString: return size > 0 ? "TEXT(" + std::to_string(size) + ")" : "TEXT(255)";
    case ftMemo: return "MEMO";
    case ftBlob: return "OLE";
    default: return "TEXT(255)";
  }
}

pg::Param ParamOf(const LinkCell& c) {
  pg::Param p;
  switch (c.kind) {
    case LinkCell::Null: break;
    case LinkCell::Integer: p.text = std::to_string(c.i); break;
    case LinkCell::Float: {
      char buf[40];
      auto r = std::to_chars(buf, buf + sizeof buf, c.d);
      p.text = std::string(buf, r.ptr);
      break;
    }
    case LinkCell::Text: p.text = c.s; break;
  }
  return p;
}

class ServerSource : public LinkSource {
 public:
  ServerSource(const std::string& conninfo, const std::string& remote) {
    RemoteTableName name = SplitRemoteTableName(remote);
    std::string schema = name.schema.empty() ? "public" : name.schema;
    conninfo_ = conninfo;
    schema_ = schema;
    label_ = schema + " (server " + ConnInfoWithoutPassword(conninfo) + ")";
    try {
      session_ = std::make_unique<pg::Session>(conninfo, schema);
    } catch (const DataError& e) {
      throw Error("Propojenou databázi " + label_ + " nelze otevřít: " + e.what());
    }
    if (session_->Exec("select 1 from pg_namespace where nspname = $1",
                       {pg::Param{schema, false}}, "Propojenou databázi nelze číst")
            .Rows() == 0)
      throw Error("Propojenou databázi " + label_ + " nelze otevřít, na serveru neexistuje");
    table_ = pg::QuoteIdent(schema) + "." + pg::QuoteIdent(name.table);
    pg::Result r = session_->Exec(
        "select a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "where n.nspname = $1 and c.relname = $2 and c.relkind in ('r','v','m','f','p') "
        "order by a.attnum",
        {pg::Param{schema, false}, pg::Param{name.table, false}},
        "Propojenou tabulku nelze číst");
    for (int i = 0; i < r.Rows(); ++i) {
      int size = 0;
      bool identity = r.Text(i, 2) == "t";
      FieldType kind = pg::FieldTypeForServer(r.Text(i, 1), identity, &size);
      columns_.push_back({std::string(r.Text(i, 0)), DeclaredForKind(kind, size)});
      identity_.push_back(identity);
    }
    if (columns_.empty())
      throw Error("Tabulka " + name.table + " v databázi " + label_ + " neexistuje");
    // A single whole-number key is the record's number, as in an inventory file; any
    // other table's records are numbered by their row address.
    pg::Result key = session_->Exec(
        "select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
        "and a.attnum = any(i.indkey) where i.indrelid = $1::regclass and i.indisprimary",
        {pg::Param{table_, false}}, "Propojenou tabulku nelze číst");
    if (key.Rows() == 1) {
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::string& d = columns_[i].declared;
        if (columns_[i].name == key.Text(0, 0) &&
            (d == "COUNTER" || d == "LONG" || d == "SHORT" || d == "BIGINT"))
          key_ = static_cast<int>(i);
      }
    }
  }

  std::vector<LinkRow> ReadAll() override { return Read(std::nullopt); }
  std::vector<LinkRow> ReadRecord(std::int64_t rowid) override { return Read(rowid); }

  std::unique_ptr<LinkReader> Stream() override;

  // The statement that reads the table, the record's locator first.
  std::string SelectAll() const {
    std::string q = "select " + Locator();
    for (const LinkColumn& c : columns_) q += "," + pg::QuoteIdent(c.name);
    return q + " from " + table_;
  }
  // Row `i` of a result of SelectAll; `kinds` from ResultKinds.
  LinkRow RowOf(const pg::Result& r, int i, const std::vector<int>& kinds) const {
    LinkRow row;
    row.rowid = RowidOf(r.Text(i, 0));
    for (int k = 1; k < r.Columns(); ++k)
      row.cells.push_back(Cell(r, i, k, kinds[static_cast<std::size_t>(k - 1)]));
    return row;
  }
  static std::vector<int> ResultKinds(const pg::Result& r) {
    std::vector<int> kinds;
    for (int k = 1; k < r.Columns(); ++k) kinds.push_back(pg::CellKindForOid(PQftype(r.get(), k)));
    return kinds;
  }

  // Readers stream through cursors of one transaction on a session of their own, so
  // that edits (on the other session) are never held in a transaction of a reader.
  pg::Session& ReadingSession() {
    if (!reading_) reading_ = std::make_unique<pg::Session>(conninfo_, schema_);
    return *reading_;
  }
  int open_readers_ = 0;
  int reader_serial_ = 0;
  int generation_ = 0;  // counts failed reading transactions: their cursors are gone

  std::vector<LinkRow> Read(std::optional<std::int64_t> rowid) {
    std::string q = SelectAll();
    std::vector<pg::Param> params;
    if (rowid) {
      params.push_back(LocatorParam(*rowid));
      q += " where " + LocatorCondition(1);
    }
    pg::Result r = session_->Exec(q, params, "Propojenou tabulku nelze číst");
    std::vector<int> kinds = ResultKinds(r);
    std::vector<LinkRow> rows;
    rows.reserve(static_cast<std::size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i) rows.push_back(RowOf(r, i, kinds));
    return rows;
  }

  void Update(std::int64_t rowid, const std::vector<LinkCell>& cells) override {
    std::vector<pg::Param> params;
    std::string sets;
    for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
      if (identity_[i]) continue;  // the server numbers the record; its number stays
      params.push_back(ParamOf(cells[i]));
      sets += (sets.empty() ? "" : ",") + pg::QuoteIdent(columns_[i].name) + "=$" +
              std::to_string(params.size());
    }
    if (sets.empty()) return;
    params.push_back(LocatorParam(rowid));
    pg::Result r = session_->Exec("update " + table_ + " set " + sets + " where " +
                                      LocatorCondition(params.size()) + " returning " + Locator(),
                                  params, "Záznam propojené tabulky nelze uložit");
    if (r.Rows() == 0) throw ConflictError(Changed());
    // The record keeps its number here although the server moved it.
    if (key_ < 0) moved_[pg::RowAddress(r.Text(0, 0))] = rowid;
  }

  std::int64_t Insert(const std::vector<LinkCell>& cells) override {
    std::vector<pg::Param> params;
    std::string cols, marks;
    for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
      if (identity_[i] && cells[i].kind == LinkCell::Null) continue;
      params.push_back(ParamOf(cells[i]));
      cols += (cols.empty() ? "" : ",") + pg::QuoteIdent(columns_[i].name);
      marks += (marks.empty() ? "$" : ",$") + std::to_string(params.size());
    }
    pg::Result r = session_->Exec(
        "insert into " + table_ + (cols.empty() ? " default values" : " (" + cols + ") values (" + marks + ")") +
            " returning " + Locator(),
        params, "Záznam propojené tabulky nelze uložit");
    return RowidOf(r.Text(0, 0));
  }

  void Remove(std::int64_t rowid) override {
    pg::Result r = session_->Exec("delete from " + table_ + " where " + LocatorCondition(1),
                                  {LocatorParam(rowid)}, "Záznam propojené tabulky nelze smazat");
    if (r.Affected() == 0) throw ConflictError(Changed());
  }

 private:
  std::string Changed() const {
    return "Záznam propojené tabulky v databázi " + label_ +
           " mezitím změnil nebo smazal jiný uživatel; načtěte jej znovu.";
  }
  static LinkCell Cell(const pg::Result& r, int row, int col, int kind) {
    LinkCell c;
    if (r.IsNull(row, col)) return c;
    std::string_view t = r.Text(row, col);
    switch (kind) {
      case Value::Integer:
        c.kind = LinkCell::Integer;
        std::from_chars(t.data(), t.data() + t.size(), c.i);
        break;
      case Value::Real:
        c.kind = LinkCell::Float;
        c.d = std::strtod(std::string(t).c_str(), nullptr);
        break;
      case 6:  // boolean
        c.kind = LinkCell::Integer;
        c.i = !t.empty() && t[0] == 't';
        break;
      case Value::Blob: {
        std::size_t len = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t.data()), &len);
        c.kind = LinkCell::Text;
        c.s.assign(b ? reinterpret_cast<const char*>(b) : "", b ? len : 0);
        PQfreemem(b);
        break;
      }
      default:
        c.kind = LinkCell::Text;
        c.s.assign(t);
    }
    return c;
  }

  // What finds a record: its key, or its row address.
  std::string Locator() const {
    return key_ >= 0 ? pg::QuoteIdent(columns_[static_cast<std::size_t>(key_)].name) : "ctid";
  }
  std::string LocatorCondition(std::size_t param) const {
    return Locator() + "=$" + std::to_string(param) + (key_ >= 0 ? "" : "::tid");
  }
  pg::Param LocatorParam(std::int64_t rowid) const {
    if (key_ >= 0) return pg::Param{std::to_string(rowid), false};
    for (const auto& [address, number] : moved_)
      if (number == rowid) return pg::Param{pg::RowAddressText(address), false};
    return pg::Param{pg::RowAddressText(rowid), false};
  }
  std::int64_t RowidOf(std::string_view locator) const {
    if (key_ >= 0) {
      std::int64_t v = 0;
      std::from_chars(locator.data(), locator.data() + locator.size(), v);
      return v;
    }
    std::int64_t address = pg::RowAddress(locator);
    auto it = moved_.find(address);
    return it == moved_.end() ? address : it->second;
  }

  std::string conninfo_, schema_;
  std::unique_ptr<pg::Session> session_;
  std::unique_ptr<pg::Session> reading_;
  int key_ = -1;
  std::map<std::int64_t, std::int64_t> moved_;  // row address now -> number first read
  std::string table_;  // quoted and schema-qualified
  std::string label_;  // for messages: schema and server, never a password
  std::vector<bool> identity_;
};

// A cursor over the table, read in batches.
class ServerReader : public LinkReader {
 public:
  explicit ServerReader(ServerSource& source)
      : source_(source), session_(source.ReadingSession()), generation_(source.generation_) {
    name_ = "evidor_link_" + std::to_string(++source.reader_serial_);
    Guard([&] {
      if (source_.open_readers_ == 0) session_.Exec("begin", kWhat);
      ++source_.open_readers_;
      open_ = true;
      session_.Exec("declare " + name_ + " no scroll cursor for " + source_.SelectAll(), kWhat);
    });
  }
  ~ServerReader() override { Close(); }

  bool Next(LinkRow& row) override {
    if (pos_ >= batch_.Rows()) {
      if (done_) return false;
      if (generation_ != source_.generation_) throw Error(kWhat);
      Guard([&] { batch_ = session_.Exec("fetch " + std::to_string(kBatch) + " from " + name_, kWhat); });
      if (kinds_.empty()) kinds_ = ServerSource::ResultKinds(batch_);
      pos_ = 0;
      if (batch_.Rows() < kBatch) {
        done_ = true;
        Close();  // the last rows are in hand: the transaction need not wait for them
      }
      if (batch_.Rows() == 0) return false;
    }
    row = source_.RowOf(batch_, pos_++, kinds_);
    return true;
  }

 private:
  static constexpr int kBatch = 1000;
  static constexpr const char* kWhat = "Propojenou tabulku nelze číst";

  // A failure aborts the reading transaction, and with it every reader's cursor.
  template <typename Body>
  void Guard(Body body) {
    try {
      body();
    } catch (...) {
      Abandon();
      throw;
    }
  }
  void Abandon() noexcept {
    open_ = false;
    if (generation_ != source_.generation_) return;
    source_.open_readers_ = 0;
    ++source_.generation_;
    try {
      if (session_.Healthy()) session_.Exec("rollback", "");
    } catch (...) {
    }
  }
  void Close() noexcept {
    if (!open_) return;
    open_ = false;
    if (generation_ != source_.generation_) return;
    try {
      session_.Exec("close " + name_, "");
      if (--source_.open_readers_ == 0) session_.Exec("commit", "");
    } catch (...) {
      Abandon();
    }
  }

  ServerSource& source_;
  pg::Session& session_;
  int generation_;
  std::string name_;
  bool open_ = false;
  bool done_ = false;
  pg::Result batch_;
  int pos_ = 0;
  std::vector<int> kinds_;
};

std::unique_ptr<LinkReader> ServerSource::Stream() { return std::make_unique<ServerReader>(*this); }

}  // namespace

std::unique_ptr<LinkSource> OpenServerLinkSource(const std::string& conninfo,
                                                 const std::string& remote) {
  return std::make_unique<ServerSource>(conninfo, remote);
}

#else  // _WIN32

std::string ConnInfoWithoutPassword(const std::string& conninfo) {
  return UnparsedConnInfoWithoutPassword(conninfo);
}

std::unique_ptr<LinkSource> OpenServerLinkSource(const std::string&, const std::string& remote) {
  throw Error("Tabulky serveru PostgreSQL nelze na této platformě propojit (tabulka " + remote +
              ")");
}

#endif

}  // namespace evidor::data
