// The controller and its flows on an inventory kept on a PostgreSQL server (the test
// program's own), reached as a workspace reaches it: through the alias "Evidor" whose
// value carries the server after its directory. The user is played by the scripted desk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/data/test_support.h"
#include "viewer/evidor_dlg.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ViewerTest;

class ServerInventoryTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    EVIDOR_NEED_PG_SERVER(server);
    conninfo_ = server->ConnInfo();
    registry::Key::Create(registry::Root::CurrentUser,
                          "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases")
        .WriteString("Evidor", evidorDir_ + ";PostgreSQL;" + conninfo_);
    // The inventory a map "Plain_…" names: a schema of that name on the server.
    schema_ = data::testing::FreshSchemaName("Plain");
    dbPath_ = evidorDir_ + schema_ + ".mdb";
    data::Connection::CreateServerInventory(conninfo_, schema_);
    con_.OpenServer(conninfo_, schema_);
    FillPlain();
    Release();
  }

  std::string Run() { return dlg_.Run(dbPath_, "", 0, nullptr); }

  // Rows of a statement on the server, "a|b;" each.
  std::string ServerQuery(const std::string& sql) {
    data::Connection c;
    c.OpenServer(conninfo_, schema_);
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
  TEvidorDlg dlg_;
};

TEST_F(ServerInventoryTest, ListDetailEditSaveAndTheValueIsOnTheServer) {
  Click("record;1", [](const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipová"));
    EXPECT_THAT(page, HasSubstr("Dubová"));
  });
  Click("edit;1", [](const std::string& page) { EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS")); });
  desk::PageElement memo = Input("id5", "řádek s 'apostrofem'", "textarea");
  Submit(Form({Input("id1", "Lipová nová"), Input("id2", "12"), memo, Input("id6", "ano")}),
         [](const std::string& page) { EXPECT_THAT(page, HasSubstr("Editace")); });
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipová nová"));
    f.CloseBox();
  });
  Run();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ServerQuery("select NAZEV,POCET,POZN,AKTIVNI from Objekty where ID=1"),
            "Lipová nová|12|řádek s 'apostrofem'|True;");
}

TEST_F(ServerInventoryTest, SearchIgnoresCaseAndSortIsCzech) {
  // Lower-case letters find the capitalised names, as on a file.
  Click("find;");
  Submit(Form({Input("id1", "lip")}, "Vyhledat"));
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("Lipová"));
    EXPECT_THAT(page, HasSubstr("Lipnice"));
    EXPECT_EQ(page.find("Dubová"), std::string::npos);
    f.CloseBox();
  });
  Run();
  EXPECT_TRUE(errors_.empty());
  con_.OpenServer(conninfo_, schema_);
  con_.Execute("insert into [Objekty] ([NAZEV]) values ('Chata');"
               "insert into [Objekty] ([NAZEV]) values ('Hora')");
  Release();
  Click("sort;NAZEV");
  OnPage([](desk::Form& f, const std::string& page) {
    // "Ch" after "H" in Czech.
    std::size_t dub = page.find("Dubová"), hora = page.find("Hora"), chata = page.find("Chata"),
                lip = page.find("Lipnice");
    EXPECT_LT(dub, hora);
    EXPECT_LT(hora, chata);
    EXPECT_LT(chata, lip);
    f.CloseBox();
  });
  Run();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ServerInventoryTest, AnEditCollidingWithAnotherUserIsRefusedAndLosesNothing) {
  Click("edit;1");
  OnPage([&](desk::Form& f, const std::string&) {
    data::Connection other;
    other.OpenServer(conninfo_, schema_);
    other.Execute("update [Objekty] set [POCET]=99 where ID=1");
    other.Close();
    Browser(f).SubmitForm(Form({Input("id1", "Moje")}));
  });
  fdesk_.PressEnter();  // the error message
  OnPage([](desk::Form& f, const std::string& page) {
    EXPECT_THAT(page, HasSubstr("PODROBNÝ VÝPIS"));
    f.CloseBox();
  });
  Run();
  EXPECT_THAT(MessageTexts(), ElementsAre(HasSubstr("jiný uživatel")));
  EXPECT_EQ(ServerQuery("select NAZEV,POCET from Objekty where ID=1"), "Lipová|99;");
}

TEST_F(ServerInventoryTest, AMissingInventoryOnTheServerIsReported) {
  fdesk_.PressEnter();
  EXPECT_EQ(dlg_.Run(evidorDir_ + "Chybi.mdb", "", 0, nullptr), "");
  EXPECT_THAT(MessageTexts(),
              ElementsAre(HasSubstr("Evidence Chybi na databázovém serveru neexistuje")));
}

}  // namespace
}  // namespace evidor
