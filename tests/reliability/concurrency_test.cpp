// Several processes on one inventory: editing the same and different records and
// appending rows (every change lands or is refused with a message, none is lost), and a
// writer killed at random moments while posting records and attachments (the file stays
// sound, every record and attachment is whole or absent).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/data.h"
#include "platform/error.h"
#include "viewer/html_form.h"

namespace evidor {
namespace {

namespace fs = std::filesystem;

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("evidor-rel-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Evidence");
    db_ = (dir_ / "Evidence.mdb").string();
    data::Connection::CreateDatabase(db_);
    data::Connection c;
    c.OpenFile(db_);
    c.Execute(
        "create table Objekty (ID COUNTER PRIMARY KEY, Nazev TEXT(50), Popis MEMO, "
        "Pocet LONG);"
        "insert into Objekty (Nazev, Pocet) values ('spolecny', 0);"
        "insert into Objekty (Nazev, Pocet) values ('prvni', 0);"
        "insert into Objekty (Nazev, Pocet) values ('druhy', 0)");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string IntegrityCheck() {
    data::Connection c;
    c.OpenFile(db_);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.Handle(), "pragma integrity_check", -1, &st, nullptr);
    std::string result = sqlite3_step(st) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                             : "no answer";
    sqlite3_finalize(st);
    return result;
  }

  fs::path dir_;
  std::string db_;
};

// Adds one to Pocet of the record named `name`; true when it landed, false when it was
// refused with a message (the user sees it and tries again).
bool Increment(data::Connection& c, const std::string& name, int& refusals) {
  data::Dataset ds(&c);
  ds.SetCommandText("select * from Objekty where Nazev='" + name + "'");
  try {
    ds.Open();
    ds.Edit();
    ds.FieldByName("Pocet").SetAsInteger(ds.FieldByName("Pocet").AsInteger() + 1);
    ds.Post();
    return true;
  } catch (const data::DataError& e) {
    if (std::string(e.what()).empty()) std::abort();
    ++refusals;
    return false;
  }
}

// One user: `rounds` increments of the shared record and of its own, one appended row
// each round. Writes "<landed shared> <landed own> <appended> <refusals>" to `report`.
[[noreturn]] void User(const std::string& db, const std::string& own, int rounds,
                       const std::string& report) {
  int shared = 0, mine = 0, appended = 0, refusals = 0;
  {
    data::Connection c;
    c.OpenFile(db);
    for (int i = 0; i < rounds; ++i) {
      if (Increment(c, "spolecny", refusals)) ++shared;
      if (Increment(c, own, refusals)) ++mine;
      data::Dataset ds(&c);
      ds.SetCommandText("select * from Objekty");
      try {
        ds.Open();
        ds.Append();
        ds.FieldByName("Nazev").SetAsString("radek " + own);
        ds.FieldByName("Pocet").SetAsInteger(i);
        ds.Post();
        ++appended;
      } catch (const data::DataError&) {
        ++refusals;
      }
    }
  }
  std::ofstream(report) << shared << ' ' << mine << ' ' << appended << ' ' << refusals;
  std::_Exit(0);
}

int Count(data::Connection& c, const std::string& sql) {
  data::Dataset ds(&c);
  ds.SetCommandText(sql);
  ds.Open();
  return ds.Fields(0).AsInteger();
}

TEST_F(ReliabilityTest, TwoUsersLoseNoUpdate) {
  const int kRounds = 20;  // edits per user and round
  const int kUserRounds = 20;
  int total_refusals = 0, total_edits = 0;
  // What the users reported as landed, summed over the rounds so far.
  int shared = 0, first = 0, second = 0, rows = 0;
  for (int round = 0; round < kUserRounds; ++round) {
    const std::string r1 = (dir_ / "r1").string(), r2 = (dir_ / "r2").string();
    pid_t a = ::fork();
    if (a == 0) User(db_, "prvni", kRounds, r1);
    pid_t b = ::fork();
    if (b == 0) User(db_, "druhy", kRounds, r2);
    int sa = 0, sb = 0;
    ::waitpid(a, &sa, 0);
    ::waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    int s1, m1, ap1, f1, s2, m2, ap2, f2;
    std::ifstream(r1) >> s1 >> m1 >> ap1 >> f1;
    std::ifstream(r2) >> s2 >> m2 >> ap2 >> f2;
    total_refusals += f1 + f2;
    total_edits += s1 + s2 + m1 + m2 + ap1 + ap2;
    data::Connection c;
    c.OpenFile(db_);
    shared += s1 + s2;
    first += m1;
    second += m2;
    rows += ap1 + ap2;
    // Every change that reported success is there; none was overwritten.
    EXPECT_EQ(Count(c, "select Pocet from Objekty where Nazev='spolecny'"), shared);
    EXPECT_EQ(Count(c, "select Pocet from Objekty where Nazev='prvni'"), first);
    EXPECT_EQ(Count(c, "select Pocet from Objekty where Nazev='druhy'"), second);
    EXPECT_EQ(Count(c, "select count(*) from Objekty where Nazev like 'radek %'"), rows);
    // Own records are never refused: only the shared one can conflict.
    EXPECT_EQ(m1 + m2, 2 * kRounds);
  }
  EXPECT_EQ(IntegrityCheck(), "ok");
  std::printf("concurrency: %d rounds, %d changes landed, %d refused, 0 lost\n", kUserRounds,
              total_edits, total_refusals);
}

// Posts records with a 200 KB memo, each after copying its attachment into the
// documents folder, until killed.
[[noreturn]] void Writer(const std::string& db, const std::string& docs,
                         const std::string& source, int start) {
  data::Connection c;
  c.OpenFile(db);
  for (int n = start;; ++n) {
    CopyAttachment(source, docs + "/att-" + std::to_string(n) + ".bin");
    data::Dataset ds(&c);
    ds.SetCommandText("select * from Objekty");
    ds.Open();
    ds.Append();
    ds.FieldByName("Nazev").SetAsString("zaznam " + std::to_string(n));
    ds.FieldByName("Popis").SetAsString(std::string(200000, static_cast<char>('a' + n % 26)));
    ds.FieldByName("Pocet").SetAsInteger(n);
    ds.Post();
  }
}

TEST_F(ReliabilityTest, KilledWriterLeavesWholeRecordsAndFiles) {
  const std::string docs = (dir_ / "Evidence").string();
  const std::string source = (dir_ / "priloha.bin").string();
  const std::string content(4 << 20, 'x');
  std::ofstream(source, std::ios::binary) << content;
  std::mt19937 rng(12345);
  const int kRounds = 20;
  int start = 0;
  for (int round = 0; round < kRounds; ++round) {
    pid_t w = ::fork();
    if (w == 0) Writer(db_, docs, source, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 200));
    ::kill(w, SIGKILL);
    int status = 0;
    ::waitpid(w, &status, 0);
    start += 1000;
  }
  ASSERT_EQ(IntegrityCheck(), "ok");
  data::Connection c;
  c.OpenFile(db_);
  data::Dataset ds(&c);
  ds.SetCommandText("select * from Objekty where Nazev like 'zaznam %'");
  ds.Open();
  int records = 0;
  for (; !ds.Eof(); ds.Next(), ++records) {
    int n = ds.FieldByName("Pocet").AsInteger();
    EXPECT_EQ(ds.FieldByName("Nazev").AsString(), "zaznam " + std::to_string(n));
    EXPECT_EQ(ds.FieldByName("Popis").AsString(),
              std::string(200000, static_cast<char>('a' + n % 26)));
  }
  // What a killed copy leaves is a temporary file under a name of its own: never an
  // attachment's name, never a half-written attachment.
  auto attachment = [](const fs::path& p) {
    const std::string n = p.filename().string();
    return n.rfind("att-", 0) == 0 && p.extension() == ".bin" &&
           n.find_first_not_of("0123456789", 4) == n.size() - 4;
  };
  auto copying = [&] {
    for (const auto& f : fs::directory_iterator(docs)) {
      if (!attachment(f.path())) return true;
    }
    return false;
  };
  // The random kills rarely land inside a copy: one writer more is killed the moment
  // its copy shows in the folder.
  bool caught = false;
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    pid_t w = ::fork();
    if (w == 0) {
      CopyAttachment(source, docs + "/att-" + std::to_string(900000 + attempt) + ".bin");
      ::_exit(0);
    }
    int status = 0;
    while (!(caught = copying()) && ::waitpid(w, &status, WNOHANG) == 0) {
    }
    ::kill(w, SIGKILL);
    ::waitpid(w, &status, 0);
    caught = caught && copying();
  }
  ASSERT_TRUE(caught) << "no copy was caught in the middle";
  int files = 0;
  std::vector<std::string> leftovers;
  for (const auto& f : fs::directory_iterator(docs)) {
    if (!attachment(f.path())) {
      leftovers.push_back(f.path().filename().string());
      continue;
    }
    ++files;
    EXPECT_EQ(fs::file_size(f.path()), content.size()) << f.path().filename() << " half-written";
  }
  // The next copy into the folder clears what the killed writers left.
  CopyAttachment(source, docs + "/att-later.bin");
  EXPECT_EQ(fs::file_size(docs + "/att-later.bin"), content.size());
  std::vector<std::string> after;
  for (const auto& f : fs::directory_iterator(docs)) {
    const std::string n = f.path().filename().string();
    if (!attachment(f.path()) && n != "att-later.bin") after.push_back(n);
  }
  EXPECT_TRUE(after.empty()) << after.size() << " temporary files stayed, first " << after[0];
  std::printf("crash: %d rounds, %d whole records, %d whole attachments, %zu temporary files "
              "left by killed copies\n",
              kRounds, records, files, leftovers.size());
}

}  // namespace
}  // namespace evidor
