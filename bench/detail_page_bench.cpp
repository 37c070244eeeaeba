// The detail flow's page for a record in the middle of a synthetic inventory: the list
// filtered to the record by its ID, the catalogue read, the page written to the page
// file — everything the flow does before the window shows the page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/schema.h"
#include "pages/detail_page.h"
#include "platform/data/data.h"
#include "platform/desk/scripted_desk.h"
#include "tools/samples/samples.h"

namespace {

using evidor::data::Connection;
using evidor::data::Dataset;

Connection& DetailInventory(int objects) {
  static std::map<int, std::unique_ptr<Connection>> open;
  auto& con = open[objects];
  if (!con) {
    con = std::make_unique<Connection>();
    con->OpenFile(
        evidor::samples::EnsureSyntheticInventory(EVIDOR_BENCH_CACHE, objects).string());
  }
  return *con;
}

void BM_DetailPage(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  Connection& con = DetailInventory(objects);
  evidor::desk::ScriptedDesk desk;
  evidor::desk::ScopedDesk scope(desk);
  evidor::PageEnv env;
  env.evidorDataDir = std::string(EVIDOR_BENCH_CACHE) + "/";
  env.iconDir = env.evidorDataDir;
  const std::string page = std::string(EVIDOR_BENCH_CACHE) + "/DetailPage.htm";
  const std::string documents = std::string(EVIDOR_BENCH_CACHE) + "/Dokumenty/";

  Dataset list(&con);
  list.SetCommandText(evidor::samples::SyntheticListStatement());
  list.SetFiltered(true);
  Dataset tables(&con);
  tables.SetCommandText("select * from _Tables");
  tables.Open();
  evidor::TEcoList eco;
  const std::string filter = "ID=" + std::to_string(objects / 2);
  for (auto _ : state) {
    list.SetFilter(filter);
    if (!list.Active()) list.Open();
    if (list.IsEmpty()) {
      state.SkipWithError("record not found");
      return;
    }
    tables.SetFilter(evidor::TableRowFilter(evidor::kObjectTable));
    tables.SetFiltered(true);
    evidor::TCatalogueRow row = evidor::ReadCatalogueRow(tables);
    evidor::WriteDetailPage(list, tables, {}, eco, 0, row.Parametry, "", row.Name, row.Title,
                            documents, page, env);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(page));
}
BENCHMARK(BM_DetailPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
