/*
 * Builds the sample installation: fixed inventory databases written through SQLite, their
 * documents folders, the pictures and the path aliases in the registry. A small row-writing layer
 * sits underneath: Exec runs single statements, Inserter binds one vector of Cell values per row
 * to a prepared insert, and InventoryWriter owns the connection, keeps all writing in one
 * transaction, remembers each table's column names for its inserters and moves the temporary file
 * to its real name only in Finish. Each inventory function writes the _Tables catalogue first,
 * then code lists and data tables with explicit running IDs, and after Finish the documents folder
 * named after the file without its extension. WriteInstallation calls them in turn inside a fresh
 * directory tree and then writes the three aliases while EVIDOR_REGISTRY_DIR points at the root.
 */
#include "tools/samples/samples.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/error.h"
#include "platform/registry/registry.h"
#include "platform/text/date.h"
#include "tools/samples/pdf.h"
#include "tools/samples/pictures.h"

namespace evidor::samples {
namespace fs = std::filesystem;
namespace {

using text::DateTime;

// ---- writing rows -----------------------------------------------------------------

struct Null {};
using Cell = std::variant<Null, long long, double, std::string, const char*, DateTime, bool>;

// Unwraps the optional that FromDate returns without checking it, so every literal passed here
// must be a real calendar date.
DateTime Date(int y, int m, int d) { return *DateTime::FromDate(y, m, d); }

// Runs one statement with no result rows; on failure the SQLite message, or "?" when none was
// given, is freed and reported together with the statement text.
void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw Error("Příkaz \"" + sql + "\" selhal: " + text);
  }
}

// One prepared insert into a table, run once per row.
class Inserter {
 public:
  // Builds "insert into [t] ([a],[b]) values (?,?)" from the column list. A table "X" with columns
  // A and B gives "insert into [X] ([A],[B]) values (?,?)". Names are only bracketed, not escaped,
  // so a name containing "]" would break the statement.
  Inserter(sqlite3* db, const std::string& table, const std::vector<std::string>& columns)
      : db_(db) {
    std::string sql = "insert into [" + table + "] (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ",[" : "[") + columns[i] + "]";
      marks += i ? ",?" : "?";
    }
    sql += ") values (" + marks + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      throw Error("Příkaz \"" + sql + "\" nelze připravit: " + sqlite3_errmsg(db));
    count_ = static_cast<int>(columns.size());
  }
  // The statement must be finalized before the connection closes, which is why every caller lets
  // its inserters go out of scope before calling InventoryWriter::Finish.
  ~Inserter() { sqlite3_finalize(stmt_); }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  // Cells must come in the order of the columns given to the constructor. A row with the wrong
  // number of values throws before anything is bound.
  void Row(const std::vector<Cell>& cells) {
    if (static_cast<int>(cells.size()) != count_) throw Error("Chybný počet hodnot řádku.");
    for (int i = 0; i < count_; ++i) Bind(i + 1, cells[static_cast<std::size_t>(i)]);
    // Every placeholder is bound again on each row, so values left over from the previous row can
    // never leak into this one.
    if (sqlite3_step(stmt_) != SQLITE_DONE)
      throw Error(std::string("Řádek nelze vložit: ") + sqlite3_errmsg(db_));
    // Reset returns the statement to its start so the next Row can step it again; the bindings are
    // replaced there rather than cleared.
    sqlite3_reset(stmt_);
  }

 private:
  // Placeholders are 1-based, hence i + 1 in Row. String literals in a row arrive as the const
  // char* alternative, std::string values as the string alternative, and both are stored as text.
  void Bind(int i, const Cell& cell) {
    if (std::holds_alternative<Null>(cell)) {
      sqlite3_bind_null(stmt_, i);
    } else if (auto* n = std::get_if<long long>(&cell)) {
      sqlite3_bind_int64(stmt_, i, *n);
    } else if (auto* d = std::get_if<double>(&cell)) {
      sqlite3_bind_double(stmt_, i, *d);
    } else if (auto* s = std::get_if<std::string>(&cell)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, which matters most for the temporary ISO
      // string built for dates below.
      sqlite3_bind_text(stmt_, i, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (auto* c = std::get_if<const char*>(&cell)) {
      sqlite3_bind_text(stmt_, i, *c, -1, SQLITE_TRANSIENT);
    } else if (auto* t = std::get_if<DateTime>(&cell)) {
      // As the dataset layer stores dates: ISO text, the day alone when there is no time.
      std::string iso = t->HasTime() ? t->ToIso() : t->ToIsoDate();
      sqlite3_bind_text(stmt_, i, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<bool>(&cell)) {
      // Booleans are stored as the integers 1 and 0.
      sqlite3_bind_int(stmt_, i, *b ? 1 : 0);
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // Number of placeholders; Row compares each row's width against it.
  int count_ = 0;
};

// Pulls the column names out of a Jet column list, in their original order, for the Inserter of
// that table.
std::vector<std::string> Names(const std::vector<data::JetColumn>& columns) {
  std::vector<std::string> names;
  for (const auto& c : columns) names.push_back(c.name);
  return names;
}

// An inventory file being written: created under a temporary name beside the target
// and renamed when complete, so no half-written inventory is ever left under the name.
class InventoryWriter {
 public:
  // Refuses a target that already exists, so callers that rewrite a file remove it first, as
  // WriteInstallation does.
  explicit InventoryWriter(const fs::path& file) : file_(file) {
    if (fs::exists(file)) throw Error("Soubor " + file.string() + " již existuje.");
    temp_ = file;
    // The process ID in the temporary name keeps two concurrent runs from writing the same
    // temporary file.
    temp_ += ".tmp" + std::to_string(::getpid());
    // Clears a temporary database, and its SQLite side files, that an earlier crashed run with the
    // same process ID may have left behind.
    RemoveTemp();
    data::Connection::CreateDatabase(temp_.string());
    connection_.OpenFile(temp_.string());
    // Everything written until Finish stays inside this single transaction, so the rows become
    // permanent only at the commit.
    Exec(connection_.Handle(), "begin");
  }
  // Runs when Finish was never reached, for example after any throw: the connection is closed with
  // its errors swallowed so the destructor cannot throw, then the temporary files are deleted and
  // the target name stays free.
  ~InventoryWriter() {
    if (!done_) {
      try {
        connection_.Close();
      } catch (...) {
      }
      RemoveTemp();
    }
  }
  InventoryWriter(const InventoryWriter&) = delete;
  InventoryWriter& operator=(const InventoryWriter&) = delete;

  sqlite3* Db() { return connection_.Handle(); }

  // Creates the table with the column types of the dataset layer's Jet type table.
  void Table(const std::string& name, const std::vector<data::JetColumn>& columns) {
    Exec(Db(), data::CreateTableSql(name, columns));
    // Remembers the column order of the table; Rows needs it later to prepare the insert.
    columns_[name] = Names(columns);
  }
  std::unique_ptr<Inserter> Rows(const std::string& table) {
    // at() throws when Table was not called for this name first, so the table must exist before
    // rows can be written to it.
    return std::make_unique<Inserter>(Db(), table, columns_.at(table));
  }
  void Index(const std::string& table, const std::string& column) {
    // The index is named table_column, for example "Objekty_ECO".
    Exec(Db(), "create index [" + table + "_" + column + "] on [" + table + "] ([" + column + "])");
  }

  // The order matters: commit, then close, then rename. The file appears under its real name only
  // when it is complete and no longer open. Once done_ is set, the destructor leaves the file
  // alone.
  void Finish() {
    Exec(Db(), "commit");
    connection_.Close();
    fs::rename(temp_, file_);
    done_ = true;
  }

 private:
  void RemoveTemp() {
    std::error_code ec;
    // The empty suffix removes the database itself; the others remove the write-ahead,
    // shared-memory and rollback journal files SQLite may create next to it. Errors are ignored,
    // because the files usually do not exist.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::path p = temp_;
      p += suffix;
      fs::remove(p, ec);
    }
  }

  fs::path file_;
  fs::path temp_;
  data::Connection connection_;
  std::map<std::string, std::vector<std::string>> columns_;
  bool done_ = false;
};

// Writes to a file of its own beside the target and renames it into place, which replaces an
// existing file of that name. The stream state is checked after close so that a failed final flush
// also counts as a failed write.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) throw Error("Soubor " + file.string() + " nelze zapsat.");
  }
  fs::rename(temp, file);
}

// ---- the catalogue ------------------------------------------------------------------

struct CatalogueRow {
  // Fields follow the columns of _Tables one to one and in the same order; WriteCatalogue passes
  // them positionally.
  const char* title;
  const char* name;
  const char* table;
  const char* show_items;
  const char* sort_items;
  const char* file_items;
  const char* ciselniky;
  const char* parametry;
  const char* odkazy;
};

// Table is the primary key, so listing the same table name twice makes the second Row throw.
void WriteCatalogue(InventoryWriter& w, const std::vector<CatalogueRow>& rows) {
  w.Table("_Tables", {{"Title", "TEXT(100)"},
                      {"Name", "TEXT(100)"},
                      {"Table", "TEXT(64) NOT NULL PRIMARY KEY"},
                      {"ShowItems", "TEXT(255)"},
                      {"SortItems", "TEXT(255)"},
                      {"FileItems", "TEXT(255)"},
                      {"Ciselniky", "MEMO"},
                      {"Parametry", "MEMO"},
                      {"Odkazy", "MEMO"}});
  // Each field is bound as text, because all nine are const char*.
  auto ins = w.Rows("_Tables");
  for (const CatalogueRow& r : rows) {
    // Empty catalogue texts are stored as empty, as a designer leaves them.
    ins->Row({r.title, r.name, r.table, r.show_items, r.sort_items, r.file_items, r.ciselniky,
              r.parametry, r.odkazy});
  }
}

// ---- "Obce": municipalities -------------------------------------------------------------

struct District {
  const char* code;
  const char* name;
  const char* region;
};

// District codes are the keys of CisOkres, and the district field of each Municipality refers to
// one of them.
const District kDistricts[] = {
    {"CZ0531", "Chrudim", "Pardubický kraj"},
    {"CZ0205", "Kutná Hora", "Středočeský kraj"},
    {"CZ0413", "Cheb", "Karlovarský kraj"},
    {"CZ0522", "Jičín", "Královéhradecký kraj"},
    {"CZ0209", "Praha-východ", "Středočeský kraj"},
    {"CZ0534", "Ústí nad Orlicí", "Pardubický kraj"},
    {"CZ0524", "Rychnov nad Kněžnou", "Královéhradecký kraj"},
    {"CZ0724", "Zlín", "Zlínský kraj"},
    {"CZ0715", "Šumperk", "Olomoucký kraj"},
};

// One row of Objekty in Obce.mdb. Empty strings in mayor, note, photos and documents become NULL
// when written; optional fields without a value also become NULL.
struct Municipality {
  long long eco;
  const char* name;
  std::optional<long long> kind;  // CisDruh key
  const char* district;
  long long people;
  std::optional<double> area;
  std::optional<DateTime> founded;
  const char* mayor;
  bool delegated;
  const char* note;
  const char* photos;
  const char* documents;
};

// The position in this list becomes the row's ID, counting from 1, and Building::obj and Road::obj
// refer to that position. Reordering or inserting entries moves buildings and roads to other
// municipalities.
std::vector<Municipality> Municipalities() {
  return {
      {1001, "Chrudim", 1, "CZ0531", 22800, 33.06, Date(1276, 1, 1), "František Pilný", true,
       "Okresní město na řece Chrudimce.", "chrudim_1.gif,chrudim_2.gif", "zprava_2023.pdf"},
      {1002, "Čáslav", 1, "CZ0205", 10200, 32.37, Date(1289, 6, 15), "Jana Nováková", true,
       "Náměstí Jana Žižky z Trocnova.", "caslav.gif", "poznamky.txt"},
      {1003, "Cheb", 1, "CZ0413", 31900, 96.36, Date(1061, 1, 1), "Ludmila Říhová", true, "",
       "cheb.gif", ""},
      {1004, "Hořice", 1, "CZ0522", 8500, 19.99, Date(1143, 1, 1), "Ivo Šebek", true,
       "Město kamene a soch.", "", "zprava_2023.pdf,horice_plan.gif"},
      {1005, "Říčany", 1, "CZ0209", 16400, 24.23, Date(1289, 3, 3), "Jan O'Brien", true,
       "Starosta s apostrofem ve jméně.", "ricany.gif", ""},
      {1006, "Žamberk", 1, "CZ0534", 5900, 15.21, Date(1332, 1, 1), "Petr Čížek", false, "",
       "", ""},
      {1007, "Kunvald", 2, "CZ0534", 1100, 27.38, Date(1350, 1, 1), "Marie Dušková", false,
       "Městys v Orlických horách.", "kunvald.gif", ""},
      {1008, "Kostelec nad Orlicí", 1, "CZ0524", 6200, 18.13, Date(1303, 1, 1),
       "Ondřej Hrubý", true, "", "", ""},
      {1009, "Zlín", 4, "CZ0724", 74500, 102.83, Date(1322, 1, 1), "Aneta Bártová", true,
       "Statutární město.", "zlin.gif", "zprava_2023.pdf"},
      {1010, "Chotusice", 3, "CZ0205", 800, 10.12, Date(1292, 1, 1), "Karel Chudoba", false,
       "", "", ""},
      {1011, "Cerhenice", 3, "CZ0205", 1600, std::nullopt, std::nullopt, "", false,
       "Údaje o rozloze a založení chybějí.", "", ""},
      {1012, "Štíty", std::nullopt, "CZ0715", 1900, 25.4, Date(1278, 1, 1), "Šárka Úlehlová",
       false, "Druh obce není zadán.", "", ""},
  };
}

struct Building {
  int obj;  // 1-based position in Municipalities()
  long long eco;
  const char* description;
  long long built;
  double area;
  const char* photo;
};

// Buildings from 1900 on also get an approval date in the writer; earlier ones get NULL. An empty
// photo is also stored as NULL.
const Building kBuildings[] = {
    {1, 2001, "Radnice", 1580, 1250.5, "radnice_chrudim.gif"},
    {1, 2002, "Základní škola Dr. Malíka", 1905, 3400, ""},
    {1, 2003, "Hasičská zbrojnice", 1978, 640.25, ""},
    {2, 2004, "Radnice", 1729, 980, ""},
    {2, 2005, "Kulturní dům Čáslav", 1962, 1500, "kd_caslav.gif"},
    {5, 2006, "Městský úřad", 1996, 2100.75, ""},
    {7, 2007, "Obecní úřad", 1890, 310, ""},
    {9, 2008, "Budova 21", 1938, 12000, ""},
    {9, 2009, "Radnice", 1937, 5200, ""},
};

struct Road {
  int obj;
  const char* number;
  const char* name;
  double length;
  const char* surface;
  std::optional<DateTime> repaired;
};

// The obj values 1, 2, 4 and 9 are the IDs of Chrudim, Čáslav, Hořice and Zlín.
std::vector<Road> Roads() {
  return {
      {1, "I/17", "Čáslavská", 3.2, "asfalt", Date(2019, 9, 30)},
      {1, "II/340", "Pardubická", 1.45, "asfalt", Date(2021, 5, 12)},
      {1, "MK 12c", "Školní", 0.38, "zámková dlažba", std::nullopt},
      {2, "II/339", "Kutnohorská", 2.1, "asfalt", Date(2016, 10, 1)},
      {2, "I/17", "Chrudimská", 1.8, "asfalt", Date(2019, 9, 30)},
      {4, "MK 3", "Husova", 0.75, "žulové kostky", Date(2008, 4, 20)},
      {9, "I/49", "Vizovická", 4.6, "beton", Date(2022, 7, 1)},
  };
}

struct RoadParameter {
  const char* number;
  const char* name;
  const char* value;
  std::optional<DateTime> measured;
};

// These rows carry a road number but no road ID. "I/17" is the number of one road in Chrudim and
// one in Čáslav, so its two rows match both roads.
const RoadParameter kRoadParameters[] = {
    {"I/17", "Šířka vozovky", "7,5 m", Date(2019, 10, 2)},
    {"I/17", "Třída dopravního zatížení", "III", Date(2019, 10, 2)},
    {"II/340", "Šířka vozovky", "6,5 m", Date(2021, 5, 20)},
    {"II/340", "Nosnost mostu ev. č. 340-001", "32 t", std::nullopt},
    {"MK 12c", "Šířka vozovky", "4 m", Date(2015, 3, 1)},
    {"I/49", "Šířka vozovky", "8 m", Date(2022, 7, 10)},
};

// Every file name used in the Foto and Dokumenty values of the municipalities and buildings is
// written here. Each photograph gets its own seed, so each one shows a different scene.
void WriteObceDocuments(const fs::path& dir) {
  fs::create_directories(dir);
  const std::pair<const char*, int> photos[] = {
      {"chrudim_1.gif", 1}, {"chrudim_2.gif", 2},       {"caslav.gif", 3},
      {"cheb.gif", 4},      {"ricany.gif", 5},          {"kunvald.gif", 6},
      {"zlin.gif", 7},      {"horice_plan.gif", 8},     {"radnice_chrudim.gif", 9},
      {"kd_caslav.gif", 10},
  };
  for (auto [name, seed] : photos) WriteBytes(dir / name, PhotoGif(seed));
  WriteBytes(dir / "zprava_2023.pdf",
             MinimalPdf("Zprava o stavu obce 2023",
                        {"Evidence obci - vzorova data.", "Stav komunikaci: dobry.",
                         "Stav budov: vyhovujici."}));
  WriteBytes(dir / "poznamky.txt",
             "Poznámky k obci Čáslav\n- oprava chodníků v Kutnohorské ulici\n"
             "- nová lavička na náměstí\n");
}

}  // namespace

// The documents folder is written only after Finish has put the inventory in place. A failure
// while writing documents therefore leaves a complete inventory without all of its documents.
void WriteObceInventory(const fs::path& file) {
  InventoryWriter w(file);
  WriteCatalogue(
      w, {
             {"Obce", "Obce a města", "Objekty", "2,14,16,5..7", "2,5..7", "11,12",
              "KOD_DRUH,CisDruh,KOD,Druh;KOD_OKRES,CisOkres,KOD,Okres,Kraj",
              "Název,EvdDopZn,Dopravní značení v obci,Název,Obec",
              "foto,Fotografie,foto,11,Snímek,2,16"},
             {"Budovy", "Budovy obce", "Budovy", "3..6", "3..5", "7", "", "", ""},
             {"Komunikace", "Místní komunikace", "Komunikace", "2..6", "2..4", "", "", "", ""},
             {"", "Parametry komunikace", "ParKomunikace", "1..4", "", "", "", "Číslo",
              "Komunikace"},
             {"", "Druhy obcí", "CisDruh", "0,1", "", "", "", "", ""},
             {"", "Okresy", "CisOkres", "0..2", "", "", "", "", ""},
         });

  // The codes are given explicitly rather than left to the counter, because the kind field of
  // Municipality refers to them: 1 is Město, 2 Městys, 3 Obec, 4 Statutární město.
  w.Table("CisDruh", {{"KOD", "COUNTER"}, {"Druh", "TEXT(50)"}});
  {
    auto ins = w.Rows("CisDruh");
    ins->Row({1LL, "Město"});
    ins->Row({2LL, "Městys"});
    ins->Row({3LL, "Obec"});
    ins->Row({4LL, "Statutární město"});
  }
  // The district code is a text primary key, so a repeated code in kDistricts would make the
  // insert throw.
  w.Table("CisOkres", {{"KOD", "TEXT(6) NOT NULL PRIMARY KEY"},
                       {"Okres", "TEXT(50)"},
                       {"Kraj", "TEXT(50)"}});
  {
    auto ins = w.Rows("CisOkres");
    for (const District& d : kDistricts) ins->Row({d.code, d.name, d.region});
  }

  // Column order must match the cells built in the loop below. Each row has thirteen values, and
  // Row rejects any other count.
  w.Table("Objekty", {{"ID", "COUNTER"},
                      {"ECO", "LONG"},
                      {"Název", "TEXT(50)"},
                      {"KOD_DRUH", "LONG"},
                      {"KOD_OKRES", "TEXT(6)"},
                      {"Obyvatel", "LONG"},
                      {"Rozloha", "DOUBLE"},
                      {"Založeno", "DATETIME"},
                      {"Starosta", "TEXT(50)"},
                      {"Pověřená", "BIT"},
                      {"Poznámka", "MEMO"},
                      {"Foto", "TEXT(255)"},
                      {"Dokumenty", "TEXT(255)"}});
  // The index on ECO is created before the rows, so it is filled as they are inserted.
  w.Index("Objekty", "ECO");
  {
    auto ins = w.Rows("Objekty");
    // The running ID starts at 1 for the first municipality; this is exactly the numbering that
    // Building::obj and Road::obj rely on.
    long long id = 0;
    for (const Municipality& m : Municipalities()) {
      auto opt_text = [](const char* s) -> Cell {
        return *s ? Cell(s) : Cell(Null{});  // empty means not filled in
      };
      // Cerhenice has neither area nor founding date, and Štíty has no kind, so these rows store
      // NULL for those values.
      ins->Row({++id, m.eco, m.name, m.kind ? Cell(*m.kind) : Cell(Null{}), m.district, m.people,
                m.area ? Cell(*m.area) : Cell(Null{}),
                m.founded ? Cell(*m.founded) : Cell(Null{}), opt_text(m.mayor), m.delegated,
                opt_text(m.note), opt_text(m.photos), opt_text(m.documents)});
    }
  }

  w.Table("Budovy", {{"ID", "COUNTER"},
                     {"OBJ_ID", "LONG"},
                     {"ECO", "LONG"},
                     {"Popis", "TEXT(100)"},
                     {"Postaveno", "SHORT"},
                     {"Plocha", "DOUBLE"},
                     {"Zkolaudováno", "DATETIME"},
                     {"Foto", "TEXT(255)"}});
  w.Index("Budovy", "OBJ_ID");
  {
    auto ins = w.Rows("Budovy");
    long long id = 0;
    for (const Building& b : kBuildings) {
      // The approval date is 1 April of the year after building. A school built in 1905 gets
      // 1906-04-01. The town hall of 1580 fails the 1900 test and gets NULL.
      ins->Row({++id, static_cast<long long>(b.obj), b.eco, b.description, b.built, b.area,
                b.built >= 1900 ? Cell(Date(static_cast<int>(b.built) + 1, 4, 1)) : Cell(Null{}),
                *b.photo ? Cell(b.photo) : Cell(Null{})});
    }
  }

  w.Table("Komunikace", {{"ID", "COUNTER"},
                         {"OBJ_ID", "LONG"},
                         {"Číslo", "TEXT(20)"},
                         {"Název", "TEXT(100)"},
                         {"Délka", "DOUBLE"},
                         {"Povrch", "TEXT(30)"},
                         {"Oprava", "DATETIME"}});
  w.Index("Komunikace", "OBJ_ID");
  {
    auto ins = w.Rows("Komunikace");
    long long id = 0;
    for (const Road& r : Roads()) {
      ins->Row({++id, static_cast<long long>(r.obj), r.number, r.name, r.length, r.surface,
                r.repaired ? Cell(*r.repaired) : Cell(Null{})});
    }
  }

  // This table has no OBJ_ID and no index; its rows belong to roads through Číslo alone.
  w.Table("ParKomunikace", {{"ID", "COUNTER"},
                            {"Číslo", "TEXT(20)"},
                            {"Parametr", "TEXT(50)"},
                            {"Hodnota", "TEXT(50)"},
                            {"Měřeno", "DATETIME"}});
  {
    auto ins = w.Rows("ParKomunikace");
    long long id = 0;
    for (const RoadParameter& p : kRoadParameters) {
      ins->Row({++id, p.number, p.name, p.value,
                p.measured ? Cell(*p.measured) : Cell(Null{})});
    }
  }
  // Every inserter above lived in its own block and has already been destroyed, so none of their
  // statements is still open when the connection closes.
  w.Finish();

  // "…/Obce.mdb" becomes the folder "…/Obce".
  fs::path docs = file;
  docs.replace_extension();
  WriteObceDocuments(docs);
}

// ---- "EvdDopZn": traffic signs -------------------------------------------------------------

namespace {

// One row of Objekty in EvdDopZn.mdb. ecos lists the map objects linked to the post through Useky
// rows, and may list several.
struct SignPost {
  const char* town;
  const char* street;
  double chainage;
  const char* place;
  DateTime placed;
  const char* note;
  const char* photo;
  std::vector<long long> ecos;
  // Panels from top to bottom: sign code, size, state. Stored bottom first, so that
  // only ordering by "Pořadí" shows them in place.
  std::vector<std::tuple<const char*, const char*, const char*>> panels;
};

// The posts at positions 1, 2, 4 and 7 name the photographs written at the end of
// WriteSignInventory. The Cheb post has a time of day and is therefore stored with it. The Říčany
// post has no panels.
std::vector<SignPost> SignPosts() {
  return {
      {"Chrudim", "Pardubická", 0.125, "vpravo", Date(2015, 4, 14), "", "sloupek_1.gif",
       {5001, 5002}, {{"P2", "základní", "dobrý"}}},
      {"Chrudim", "Školní", 0.48, "vlevo", Date(2018, 9, 1), "U školy.", "sloupek_2.gif",
       {5003}, {{"IP6", "zvětšený", "dobrý"}, {"A7a", "základní", "vybledlý"}}},
      {"Chrudim", "Čáslavská", 1.2, "vpravo", Date(2012, 6, 30), "", "",
       {5004}, {{"P6", "základní", "poškozený"}}},
      {"Čáslav", "Kutnohorská", 0.05, "vpravo", Date(2016, 10, 1), "", "sloupek_4.gif",
       {5005}, {{"B20a", "základní", "dobrý"}, {"A1a", "základní", "dobrý"}}},
      {"Čáslav", "Chrudimská", 2.3, "nad vozovkou", Date(2019, 9, 30), "Portál.", "",
       {5006, 5007}, {{"IP4b", "zvětšený", "dobrý"}}},
      {"Hořice", "Husova", 0.2, "vlevo", Date(2008, 4, 20), "", "",
       {5008}, {{"B2", "základní", "dobrý"}, {"C2a", "zmenšený", "dobrý"}, {"P4", "základní", "dobrý"}}},
      {"Zlín", "Vizovická", 3.75, "vpravo", Date(2022, 7, 1), "", "sloupek_7.gif",
       {5009}, {{"A1b", "základní", "dobrý"}}},
      {"Zlín", "Vizovická", 3.9, "vpravo", Date(2022, 7, 1), "", "",
       {5010}, {{"B1", "základní", "dobrý"}}},
      {"Cheb", "Evropská", 0.6, "vlevo", DateTime::FromParts(2011, 3, 3, 10, 30, 0).value(),
       "Osazeno dopoledne.", "", {5011}, {{"P4", "základní", "vybledlý"}}},
      {"Říčany", "Černokostelecká", 1.05, "vpravo", Date(2020, 11, 11), "", "",
       {5012}, {}},
  };
}

}  // namespace

// Writes three linked tables: posts in Objekty, their map-object links in Useky and their panels
// in Tabule. Panels refer to the CisZnacky code list through KOD_ZN.
void WriteSignInventory(const fs::path& file) {
  InventoryWriter w(file);
  WriteCatalogue(w, {
                        {"Dopravní značení", "Sloupky dopravního značení", "Objekty", "1..5",
                         "1,2,5", "7", "", "Obec,Obce,Obec v evidenci obcí,Obec,Název",
                         "foto,Fotografie,foto,7,Sloupek,1,2"},
                        {"Dopravní značky", "Tabule", "Tabule", "", "", "",
                         "KOD_ZN,CisZnacky,KOD,Název,Značka", "", ""},
                        {"", "Číselník dopravních značek", "CisZnacky", "0..2", "", "", "",
                         "", ""},
                        // Without its row no map object could be attached to a post.
                        {"", "Úseky", "Useky", "", "", "", "", "", ""},
                    });

  w.Table("CisZnacky", {{"KOD", "TEXT(10) NOT NULL PRIMARY KEY"},
                        {"Název", "TEXT(100)"},
                        {"Značka", "TEXT(10)"}});
  {
    auto ins = w.Rows("CisZnacky");
    // The code fills both the key and the Značka column. One row is written for each sign Signs()
    // returns, so a repeated code would break the primary key.
    for (const SignInfo& s : Signs()) ins->Row({s.code, s.name, s.code});
  }

  w.Table("Objekty", {{"ID", "COUNTER"},
                      {"Obec", "TEXT(50)"},
                      {"Ulice", "TEXT(60)"},
                      {"Staničení", "DOUBLE"},
                      {"Umístění", "TEXT(20)"},
                      {"Osazeno", "DATETIME"},
                      {"Poznámka", "MEMO"},
                      {"Foto", "TEXT(255)"}});
  // Useky is indexed both ways, by ECO and by OBJ_ID, so it can be searched from a map object or
  // from a post.
  w.Table("Useky", {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"ECO", "LONG"}});
  w.Index("Useky", "ECO");
  w.Index("Useky", "OBJ_ID");
  w.Table("Tabule", {{"ID", "COUNTER"},
                     {"OBJ_ID", "LONG"},
                     {"Pořadí", "SHORT"},
                     {"KOD_ZN", "TEXT(10)"},
                     {"Rozměr", "TEXT(20)"},
                     {"Stav", "TEXT(20)"}});
  w.Index("Tabule", "OBJ_ID");
  {
    auto posts = w.Rows("Objekty");
    auto segments = w.Rows("Useky");
    auto panels = w.Rows("Tabule");
    // The three counters give each table its own running IDs; id is also the OBJ_ID written into
    // Useky and Tabule.
    long long id = 0, segment_id = 0, panel_id = 0;
    for (const SignPost& p : SignPosts()) {
      ++id;
      posts->Row({id, p.town, p.street, p.chainage, p.place, p.placed,
                  *p.note ? Cell(p.note) : Cell(Null{}), *p.photo ? Cell(p.photo) : Cell(Null{})});
      for (long long eco : p.ecos) segments->Row({++segment_id, id, eco});
      // Walks the panels from last to first while keeping each panel's 1-based position from the
      // top as Pořadí. The Hořice post (B2, C2a, P4) writes P4 with 3, then C2a with 2, then B2
      // with 1, so panel IDs run opposite to Pořadí.
      for (std::size_t i = p.panels.size(); i-- > 0;) {
        auto [code, size, state] = p.panels[i];
        panels->Row({++panel_id, id, static_cast<long long>(i + 1), code, size, state});
      }
    }
    // A segment whose object was deleted: the viewer started on map object 5999 must
    // clean it up and let the user choose another object.
    segments->Row({++segment_id, 999LL, 5999LL});
  }
  w.Finish();

  // The folder is created here directly, since this inventory has no separate documents writer.
  fs::path docs = file;
  docs.replace_extension();
  fs::create_directories(docs);
  // The photographs named above, each showing the post's top sign.
  const std::pair<const char*, const char*> photos[] = {
      {"sloupek_1.gif", "P2"}, {"sloupek_2.gif", "IP6"}, {"sloupek_4.gif", "B20a"},
      {"sloupek_7.gif", "A1b"}};
  // The seeds 20 to 23 are given in the order of the list, one photograph each.
  int seed = 20;
  for (auto [name, code] : photos) WriteBytes(docs / name, SignPostPhotoGif(code, seed++));
}

// ---- synthetic inventories ------------------------------------------------------------------

std::string SyntheticFileName(int objects) {
  // For 1000 objects this gives "Synteticka1000.mdb".
  return "Synteticka" + std::to_string(objects) + ".mdb";
}

// Both joins are left outer joins, so objects without a kind (every 50th) are still listed, with
// NULL in the code list columns. The first join is nested in parentheses inside the second.
std::string SyntheticListStatement() {
  return "select * from ([Objekty] A left outer join [CisDruh] B on B.[KOD]=A.[KOD_DRUH]) "
         "left outer join [CisStav] C on C.[KOD]=A.[KOD_STAV] order by A.ID";
}

// Zero objects is allowed and writes the code lists with an empty Objekty table.
void WriteSyntheticInventory(const fs::path& file, int objects) {
  if (objects < 0) throw Error("Počet objektů nesmí být záporný.");
  static const char* kKinds[] = {"Lavička", "Odpadkový koš", "Lampa veřejného osvětlení",
                                 "Strom",   "Keř",           "Hydrant",
                                 "Kanalizační vpusť", "Zastávka", "Stojan na kola",
                                 "Pítko"};
  // Each state is a name and a description. State s gets the key "S1" to "S5".
  static const char* kStates[][2] = {{"nový", "Bez známek opotřebení."},
                                     {"dobrý", "Běžné opotřebení."},
                                     {"opotřebený", "Vyžaduje údržbu."},
                                     {"poškozený", "Vyžaduje opravu."},
                                     {"k likvidaci", "Určeno k odstranění."}};
  InventoryWriter w(file);
  WriteCatalogue(w, {
                        {"Syntetická evidence", "Syntetické objekty", "Objekty", "2,10,12,5,6",
                         "2,5,6", "", "KOD_DRUH,CisDruh,KOD,Druh;KOD_STAV,CisStav,KOD,Stav,Popis",
                         "", ""},
                        {"", "Druhy objektů", "CisDruh", "0,1", "", "", "", "", ""},
                        {"", "Stavy", "CisStav", "0..2", "", "", "", "", ""},
                    });
  w.Table("CisDruh", {{"KOD", "COUNTER"}, {"Druh", "TEXT(50)"}});
  {
    auto ins = w.Rows("CisDruh");
    // Kinds 1–10 get " typ A" and 11–20 get " typ B" on top of the same ten names. Kind 12, for
    // example, is "Odpadkový koš typ B".
    for (long long k = 1; k <= 20; ++k)
      ins->Row({k, std::string(kKinds[(k - 1) % 10]) + (k > 10 ? " typ B" : " typ A")});
  }
  w.Table("CisStav", {{"KOD", "TEXT(4) NOT NULL PRIMARY KEY"},
                      {"Stav", "TEXT(50)"},
                      {"Popis", "TEXT(100)"}});
  {
    auto ins = w.Rows("CisStav");
    // Text keys S1 to S5, which the objects' KOD_STAV refers to.
    for (int s = 0; s < 5; ++s) ins->Row({"S" + std::to_string(s + 1), kStates[s][0], kStates[s][1]});
  }
  w.Table("Objekty", {{"ID", "COUNTER"},
                      {"ECO", "LONG"},
                      {"Název", "TEXT(50)"},
                      {"KOD_DRUH", "LONG"},
                      {"KOD_STAV", "TEXT(4)"},
                      {"Délka", "DOUBLE"},
                      {"Datum", "DATETIME"},
                      {"Poznámka", "MEMO"},
                      {"Aktivní", "BIT"}});
  {
    auto ins = w.Rows("Objekty");
    // Dates are built from a day count starting at 2000-01-01, plus an offset below 8000 days for
    // each object.
    const double first_day = Date(2000, 1, 1).Days();
    for (long long i = 1; i <= objects; ++i) {
      // Kinds cycle through 1–20 in steps of 7. Object 3 gives 1 + 21 % 20 = 2, so it is named
      // "Odpadkový koš č. 3". It also gets state S4, length 3 × 0.125 + 0.5 = 0.875, a date 111
      // days after the start and a note, since 3 divides it. It is active, because only multiples
      // of 7 are not.
      long long kind = 1 + (i * 7) % 20;
      ins->Row({i, 100000 + i,
                std::string(kKinds[(kind - 1) % 10]) + " č. " + std::to_string(i),
                i % 50 == 0 ? Cell(Null{}) : Cell(kind), "S" + std::to_string(1 + i % 5),
                static_cast<double>(i % 1000) * 0.125 + 0.5,
                DateTime(first_day + static_cast<double>((i * 37) % 8000)),
                i % 3 == 0 ? Cell("Poznámka k objektu " + std::to_string(i)) : Cell(Null{}),
                i % 7 != 0});
    }
  }
  // Unlike the other inventories, the ECO index is built after all rows are in.
  w.Index("Objekty", "ECO");
  w.Finish();
}

// Writes the file only when it is missing; a file that already exists under the name is returned
// unchanged and its contents are not checked.
fs::path EnsureSyntheticInventory(const fs::path& cache_dir, int objects) {
  fs::create_directories(cache_dir);
  fs::path file = cache_dir / SyntheticFileName(objects);
  if (!fs::exists(file)) WriteSyntheticInventory(file, objects);
  return file;
}

// ---- the installation ------------------------------------------------------------------------

namespace {

// Points the registry at the installation while the aliases are written.
class RegistryDirectory {
 public:
  // Remembers whether the variable was set and to what, so the destructor can restore it exactly,
  // or remove it when it was not set before.
  explicit RegistryDirectory(const fs::path& dir) {
    if (const char* old = std::getenv("EVIDOR_REGISTRY_DIR")) saved_ = old;
    ::setenv("EVIDOR_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~RegistryDirectory() {
    if (saved_) ::setenv("EVIDOR_REGISTRY_DIR", saved_->c_str(), 1);
    else ::unsetenv("EVIDOR_REGISTRY_DIR");
  }
  RegistryDirectory(const RegistryDirectory&) = delete;
  RegistryDirectory& operator=(const RegistryDirectory&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Removes an inventory of an earlier run with its documents folder.
void RemoveInventory(const fs::path& file) {
  fs::remove(file);
  fs::path docs = file;
  docs.replace_extension();
  fs::remove_all(docs);
}

}  // namespace

// Every path is made absolute first, so the aliases written to the registry do not depend on the
// current directory.
Installation WriteInstallation(const fs::path& dir, const InstallationOptions& options) {
  Installation inst;
  inst.root = fs::absolute(dir);
  inst.evidor_dir = inst.root / "Evidor";
  inst.work_dir = inst.root / "Pracovní";
  inst.icon_dir = inst.root / "Ikony";
  // Only filesystem errors are turned into the message below. Errors thrown by the inventory
  // writers, the registry or the overwrite check pass through unchanged.
  try {
    if (fs::exists(inst.root) && !fs::is_empty(inst.root) && !options.overwrite)
      throw Error("Adresář " + inst.root.string() + " není prázdný.");
    for (const fs::path& d : {inst.evidor_dir, inst.work_dir, inst.icon_dir})
      fs::create_directories(d);

    for (const Picture& p : ActionImages()) WriteBytes(inst.evidor_dir / p.file_name, p.gif);
    for (const Picture& p : SignPictures()) WriteBytes(inst.icon_dir / p.file_name, p.gif);

    // Each inventory must be removed before it is rewritten, because InventoryWriter refuses a
    // file that already exists.
    RemoveInventory(inst.evidor_dir / "Obce.mdb");
    WriteObceInventory(inst.evidor_dir / "Obce.mdb");
    RemoveInventory(inst.evidor_dir / "EvdDopZn.mdb");
    WriteSignInventory(inst.evidor_dir / "EvdDopZn.mdb");
    // Only the synthetic file itself is removed, since these inventories have no documents folder.
    // A negative size throws from WriteSyntheticInventory.
    for (int n : options.synthetic_sizes) {
      fs::path file = inst.evidor_dir / SyntheticFileName(n);
      fs::remove(file);
      WriteSyntheticInventory(file, n);
    }

    // The registry key is created while the variable points at the installation root, and the
    // variable is restored when the try block ends.
    RegistryDirectory registry(inst.root);
    registry::Key aliases = registry::Key::Create(registry::Root::CurrentUser, kAliasKey);
    aliases.WriteString("Evidor", inst.evidor_dir.string());
    aliases.WriteString("Pracovní", inst.work_dir.string());
    aliases.WriteString("Ikony", inst.icon_dir.string());
  } catch (const fs::filesystem_error& e) {
    throw Error("Ukázkovou instalaci nelze zapsat: " + std::string(e.what()));
  }
  return inst;
}

}  // namespace evidor::samples
