#pragma once
// Viewer tests whose behaviour is the same on an inventory file and on a schema of the
// test program's own PostgreSQL server, reached as a workspace reaches it: through the
// alias "Evidor" whose value carries the server after its directory.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/test_support.h"
#include "viewer/viewer_test_support.h"

namespace evidor::testing {

class EngineViewerTest : public ViewerTest,
                         public ::testing::WithParamInterface<data::testing::Engine> {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (!OnServer()) return;
    EVIDOR_NEED_PG_SERVER(server);
    conninfo_ = server->ConnInfo();
    registry::Key::Create(registry::Root::CurrentUser,
                          "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases")
        .WriteString("Evidor", evidorDir_ + ";PostgreSQL;" + conninfo_);
  }

  bool OnServer() const { return GetParam() == data::testing::Engine::Server; }

  // "Plain" (see ViewerTest) as a file, or as a schema of that name on the server, open
  // in con_.
  void BuildPlain(bool withUseky = false) {
    if (!OnServer()) return ViewerTest::BuildPlain(withUseky);
    schema_ = data::testing::FreshSchemaName("Plain");
    dbPath_ = evidorDir_ + schema_ + ".mdb";
    data::Connection::CreateServerInventory(conninfo_, schema_);
    con_.OpenServer(conninfo_, schema_);
    FillPlain(withUseky);
  }

  // A connection of the test's own to the inventory.
  void OpenInventory(data::Connection& c) const {
    if (OnServer()) {
      c.OpenServer(conninfo_, schema_);
    } else {
      c.OpenFile(dbPath_);
    }
  }

  // Rows of a statement read through a connection of the test's own, "a|b;" each.
  std::string Query(const std::string& sql) {
    data::Connection c;
    OpenInventory(c);
    data::Dataset d(&c);
    d.SetCommandText(sql);
    d.Open();
    std::string out;
    for (; !d.Eof(); d.Next()) {
      for (int i = 0; i < d.FieldCount(); ++i) out += (i ? "|" : "") + d.Fields(i).AsString();
      out += ";";
    }
    return out;
  }

  std::string conninfo_, schema_;
};

}  // namespace evidor::testing
