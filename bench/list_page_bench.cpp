// The record list page of the synthetic inventory (six visible columns, two code-list
// joins, a cross-inventory link column, two extra links) written to a page file, against
// the engine's own command-line shell writing the same statement as HTML into a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pages/list_page.h"
#include "platform/data/data.h"
#include "platform/desk/page_stream.h"
#include "platform/desk/scripted_desk.h"
#include "tools/samples/samples.h"

extern char** environ;

namespace {

using evidor::data::Connection;
using evidor::data::Dataset;

std::filesystem::path SyntheticFile(int objects) {
  return evidor::samples::EnsureSyntheticInventory(EVIDOR_BENCH_CACHE, objects);
}

Connection& OpenInventory(int objects) {
  static std::map<int, std::unique_ptr<Connection>> open;
  auto& con = open[objects];
  if (!con) {
    std::filesystem::path file = SyntheticFile(objects);
    con = std::make_unique<Connection>();
    con->OpenFile(file.string());
  }
  return *con;
}

void BM_ListPage(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  Connection& con = OpenInventory(objects);
  evidor::desk::ScriptedDesk desk;  // no key is ever down
  evidor::desk::ScopedDesk scope(desk);
  evidor::PageEnv env;
  env.evidorDataDir = std::string(EVIDOR_BENCH_CACHE) + "/";
  env.iconDir = env.evidorDataDir;
  const std::string page = std::string(EVIDOR_BENCH_CACHE) + "/ListPage.htm";
  evidor::TEcoList eco;
  Dataset list(&con);
  list.SetCommandText(evidor::samples::SyntheticListStatement());
  for (auto _ : state) {
    // As the list flow does: the statement runs anew for every page.
    list.Close();
    list.Open();
    evidor::WriteListPage(list, page, "ID=12", "Druh,Druhy,Druh objektu,KOD_DRUH,KOD",
                          "2,5,6", "2,10,12,5,6,13",
                          "foto,Fotografie,foto,7;doc,Dokumenty,Dokumenty",
                          "Syntetická evidence", eco, env);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * objects);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(page));
}
BENCHMARK(BM_ListPage)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time a list page keeps the browser waiting: from the statement's run to the first
// screens of the page handed to its stream (what the desk sends while the rest is still
// written), with the parts of it: the record count written above the rows, and the first
// row. Against the plain engine: a count over the statement's tables with
// sqlite3_step, in the same run.
void BM_ListPageFirstScreens(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const int objects = static_cast<int>(state.range(0));
  Connection& con = OpenInventory(objects);
  evidor::desk::ScriptedDesk desk;
  evidor::desk::ScopedDesk scope(desk);
  evidor::PageEnv env;
  env.evidorDataDir = std::string(EVIDOR_BENCH_CACHE) + "/";
  env.iconDir = env.evidorDataDir;
  const std::string page = std::string(EVIDOR_BENCH_CACHE) + "/ListPageFirst.htm";
  constexpr std::size_t kFirstScreens = 128 * 1024;
  evidor::TEcoList eco;
  Dataset list(&con);
  list.SetCommandText(evidor::samples::SyntheticListStatement());
  double first_row = 0, count = 0, first_screens = 0, plain_count = 0, whole = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    list.Close();
    list.Open();
    first_row += seconds(Clock::now() - start);
    Clock::time_point counted = Clock::now();
    list.RecordCount();
    count += seconds(Clock::now() - counted);
    list.Close();
    list.Open();

    // The moment the stream holds the first screens, seen from the writer's thread.
    auto stream = evidor::desk::OpenPageStream(page);
    Clock::time_point screens{};
    std::function<void()> watch = [&] {
      if (screens != Clock::time_point{}) return;
      evidor::desk::PageStream::Piece piece = stream->Read(kFirstScreens - 1, 1, watch);
      if (!piece.bytes.empty() || piece.done) screens = Clock::now();
    };
    const Clock::time_point begun = Clock::now();
    watch();
    evidor::WriteListPage(list, page, "ID=12", "Druh,Druhy,Druh objektu,KOD_DRUH,KOD",
                          "2,5,6", "2,10,12,5,6,13",
                          "foto,Fotografie,foto,7;doc,Dokumenty,Dokumenty",
                          "Syntetická evidence", eco, env);
    first_screens += seconds(screens - begun);
    whole += seconds(Clock::now() - begun);

    const Clock::time_point plain = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(con.Handle(), "select count(*) from [Objekty]", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    plain_count += seconds(Clock::now() - plain);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_row_s"] = first_row / n;
  state.counters["count_s"] = count / n;
  state.counters["plain_count_s"] = plain_count / n;
  state.counters["count_vs_plain"] = plain_count > 0 ? count / plain_count : 0;
  state.counters["first_screens_s"] = first_screens / n;
  state.counters["whole_page_s"] = whole / n;
}
BENCHMARK(BM_ListPageFirstScreens)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

void BM_SqliteCliHtml(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const std::string file = SyntheticFile(objects).string();
  const std::string out = std::string(EVIDOR_BENCH_CACHE) + "/SqliteCli.html";
  const std::string sql = evidor::samples::SyntheticListStatement();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const char* argv[] = {"sqlite3", "-html", file.c_str(), sql.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("sqlite3 -html failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * objects);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_SqliteCliHtml)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
