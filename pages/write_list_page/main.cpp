// write_list_page INVENTORY OUTFILE: writes the record list page of an inventory, as the
// viewer shows it first, into OUTFILE and exits. Peak memory of a run is read from outside
// (for example /usr/bin/time -v) to see that it does not grow with the number of objects.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "db/aliases.h"
#include "db/schema.h"
#include "db/sql_build.h"
#include "pages/list_page.h"
#include "platform/data/data.h"
#include "platform/desk/scripted_desk.h"

int main(int argc, char** argv) {
  using namespace evidor;
  if (argc != 3) {
    std::fputs("Použití: write_list_page EVIDENCE.mdb VÝSTUP.htm\n", stderr);
    return 2;
  }
  try {
    const std::string inventory = argv[1];
    desk::ScriptedDesk desk;  // no key is ever down
    desk::ScopedDesk scope(desk);
    data::Connection con(GetConnectionString("Access;" + inventory));
    data::Dataset tables(&con);
    tables.SetCommandText(CatalogueSelect());
    tables.SetFilter(std::string("Table=") + TextLiteral(kObjectTable));
    tables.SetFiltered(true);
    tables.Open();
    auto text = [&](const char* column) {
      return tables.Eof() ? std::string() : tables.FieldByName(column).AsString();
    };
    data::Dataset list(&con);
    list.SetCommandText(ObjectListSelect(text("Ciselniky")));
    list.Open();
    PageEnv env;
    env.evidorDataDir = std::filesystem::path(inventory).parent_path().string() + "/";
    env.iconDir = env.evidorDataDir;
    TEcoList eco;
    WriteListPage(list, argv[2], "", text("Parametry"), text("SortItems"), text("ShowItems"),
                  text("Odkazy"), text("Title"), eco, env);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
