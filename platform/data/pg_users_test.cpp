// Eight users editing one server inventory at once, each a process of its own with its
// own connection: the same records (counters every user raises), records of their own
// (appended, changed, deleted), over 20 rounds. Every change lands or is refused with
// the conflict message; a refused change is read again and repeated, as a user would.
// Afterwards the inventory holds exactly what the users were told was saved.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/data/data.h"
#include "platform/data/jet_types.h"
#include "platform/data/test_support.h"
#include "platform/text/regional.h"

namespace evidor::data {
namespace {

using testing::Engine;

constexpr int kUsers = 8;
constexpr int kRounds = 20;
constexpr int kShared = 3;  // records every user raises the counter of

struct Tally {
  long raised[kShared] = {};  // saved raises of each shared record
  long refused = 0;           // posts and deletes refused as conflicts
  long appended = 0, deleted = 0, changed = 0;
};

// One user's work; runs in a child process.
Tally Work(const std::string& connection_string, int user) {
  Tally t;
  Connection con(connection_string);
  Dataset ds(&con);
  for (int round = 0; round < kRounds; ++round) {
    // Raise every shared counter once; a conflict means reading again and repeating.
    for (int r = 1; r <= kShared; ++r) {
      for (;;) {
        ds.SetCommandText("select * from [Pocitadla] where ID=" + std::to_string(r));
        ds.Open();
        ds.Edit();
        ds.FieldByName("N").SetAsInteger(ds.FieldByName("N").AsInteger() + 1);
        ds.FieldByName("Kdo").SetAsInteger(user);
        try {
          ds.Post();
          ++t.raised[r - 1];
          break;
        } catch (const ConflictError&) {
          ++t.refused;
          ds.Cancel();
        }
      }
    }
    // Records of one's own: append two, change one, delete one.
    ds.SetCommandText("select * from [Zaznamy] where ID=-1");
    ds.Open();
    for (int k = 0; k < 2; ++k) {
      ds.Append();
      ds.FieldByName("Uzivatel").SetAsInteger(user);
      ds.FieldByName("Text").SetAsString("kolo " + std::to_string(round));
      ds.Post();
      ++t.appended;
    }
    ds.SetCommandText("select * from [Zaznamy] where Uzivatel=" + std::to_string(user) +
                      " order by ID");
    ds.Open();
    ds.Edit();
    ds.FieldByName("Text").SetAsString("změněno");
    ds.Post();
    ++t.changed;
    ds.Delete();
    ++t.deleted;
  }
  return t;
}

TEST(ServerUsersTest, EightUsersAtOnceLoseNoUpdate) {
  text::SetCurrentFormat(text::RegionalFormat::Czech());
  testing::TempDir dir;
  Connection con;
  std::string conninfo, file = dir.File("Obec.mdb");
  EVIDOR_OPEN_FRESH_INVENTORY(Engine::Server, con, file, conninfo);
  CreateTable(con, "Pocitadla", {{"ID", "COUNTER"}, {"N", "LONG"}, {"Kdo", "LONG"}});
  CreateTable(con, "Zaznamy", {{"ID", "COUNTER"}, {"Uzivatel", "LONG"}, {"Text", "TEXT(40)"}});
  for (int r = 0; r < kShared; ++r) con.Execute("insert into Pocitadla (N,Kdo) values (0,0)");
  const std::string cs = con.ConnectionString();

  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int user = 1; user <= kUsers; ++user) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      std::string out;
      try {
        Tally t = Work(cs, user);
        std::ostringstream s;
        for (long r : t.raised) s << r << ' ';
        s << t.refused << ' ' << t.appended << ' ' << t.deleted << ' ' << t.changed;
        out = s.str();
      } catch (const std::exception& e) {
        out = std::string("E ") + e.what();
      }
      ssize_t w = ::write(fds[1], out.data(), out.size());
      (void)w;
      ::_exit(0);
    }
    ::close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  Tally all;
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipes[i], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(pipes[i]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(got.rfind("E ", 0), 0u) << "user " << i + 1 << ": " << got;
    std::istringstream s(got);
    Tally t;
    for (long& r : t.raised) s >> r;
    s >> t.refused >> t.appended >> t.deleted >> t.changed;
    ASSERT_FALSE(s.fail()) << got;
    for (int r = 0; r < kShared; ++r) all.raised[r] += t.raised[r];
    all.refused += t.refused;
    all.appended += t.appended;
    all.deleted += t.deleted;
    all.changed += t.changed;
  }

  // Every saved raise is in the counter: none was lost, none counted twice.
  Dataset check(&con);
  long lost = 0;
  for (int r = 1; r <= kShared; ++r) {
    check.SetCommandText("select * from [Pocitadla] where ID=" + std::to_string(r));
    check.Open();
    lost += all.raised[r - 1] - check.FieldByName("N").AsInteger();
    EXPECT_EQ(check.FieldByName("N").AsInteger(), all.raised[r - 1]) << "record " << r;
    EXPECT_EQ(all.raised[r - 1], kUsers * kRounds) << "record " << r;
  }
  check.SetCommandText("select count(*) as Pocet from [Zaznamy]");
  check.Open();
  EXPECT_EQ(check.FieldByName("Pocet").AsInteger(), all.appended - all.deleted);
  check.SetCommandText("select count(*) as Pocet from [Zaznamy] where [Text]='změněno'");
  check.Open();
  EXPECT_EQ(check.FieldByName("Pocet").AsInteger(), 0);  // each changed record was deleted

  std::printf("[ closing  ] %d users x %d rounds: %ld raises saved, %ld refused as conflicts "
              "and repeated, %ld appended, %ld changed, %ld deleted, %ld lost\n",
              kUsers, kRounds, all.raised[0] + all.raised[1] + all.raised[2], all.refused,
              all.appended, all.changed, all.deleted, lost);
}

}  // namespace
}  // namespace evidor::data
