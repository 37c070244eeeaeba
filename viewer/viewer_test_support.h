#pragma once
// Fixtures of the viewer tests: the page tests' installation and inventories, plus the
// registry with the aliases, a scripted shell, a desk whose file dialog picks a given
// file, recorded error reports, and helpers that play clicks and submissions in the
// browser window. The desk fails a test whose script did not run whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pages/page_test_support.h"
#include "platform/desk/open_dialog.h"
#include "platform/desk/web_browser.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "util/desk_test_support.h"
#include "viewer/evidor_dlg.h"

namespace evidor::testing {

// The scripted desk with a file dialog that returns `chosen_file` (cancelled when empty).
class FileDesk : public CheckedDesk {
 public:
  bool ExecuteOpenDialog(desk::OpenDialog& dialog) override {
    dialogs.push_back(dialog.filter);
    if (chosen_file.empty()) return false;
    dialog.file_name = chosen_file;
    return true;
  }
  std::string chosen_file;
  std::vector<std::string> dialogs;
};

class ViewerTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    scoped_.reset();
    fileScope_ = std::make_unique<desk::ScopedDesk>(fdesk_);
    ::setenv("EVIDOR_REGISTRY_DIR", root_.c_str(), 1);
    auto aliases = registry::Key::Create(registry::Root::CurrentUser,
                                         "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases");
    aliases.WriteString("Evidor", evidorDir_);
    aliases.WriteString("Pracovní", workDir_);
    aliases.WriteString("Ikony", iconDir_);
    EvidorDataDir = evidorDir_;
    fdesk_.application().on_exception = [this](const std::exception& e) {
      errors_.push_back(e.what());
    };
    shellScope_ = std::make_unique<shell::ScopedShell>(shell_);
  }
  void TearDown() override {
    shellScope_.reset();
    fileScope_.reset();
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    PageTest::TearDown();
  }

  // The inventory file is closed for the test's own connection; the controller opens it.
  void Release() { con_.Close(); }

  // "Plain": objects without code lists or ECO, the sub-table "Znacky".
  void BuildPlain(bool withUseky = false) {
    CreateInventory("Plain");
    FillPlain(withUseky);
  }

  // The catalogue, tables and rows of "Plain" in the inventory open in con_ (a file or a
  // server schema).
  void FillPlain(bool withUseky = false) {
    CatalogueTable();
    CatalogueRow({"Majetek", "Objekty", "Objekty", "1,2,3", "1,2", "4", "", "", ""});
    CatalogueRow({"Značky", "Značky", "Znacky", "", "", "", "", "", ""});
    if (withUseky) CatalogueRow({"", "Úseky", "Useky", "", "", "", "", "", ""});
    Table("Objekty", {{"ID", "COUNTER"},
                      {"NAZEV", "TEXT(50)"},
                      {"POCET", "LONG"},
                      {"DRUH", "LONG"},
                      {"PRILOHY", "TEXT(100)"},
                      {"POZN", "MEMO"},
                      {"AKTIVNI", "BIT"}});
    Table("Znacky",
          {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"TYP", "TEXT(10)"}, {"POCET", "LONG"}});
    if (withUseky) Table("Useky", {{"ID", "COUNTER"}, {"OBJ_ID", "LONG"}, {"ECO", "LONG"}});
    con_.Execute(
        "insert into [Objekty] ([NAZEV],[POCET],[DRUH]) values ('Lipová',5,1);"
        "insert into [Objekty] ([NAZEV],[POCET],[DRUH]) values ('Lipnice',2,2);"
        "insert into [Objekty] ([NAZEV],[POCET],[DRUH]) values ('Dubová',7,1);"
        "insert into [Znacky] ([OBJ_ID],[TYP],[POCET]) values (1,'B1',1);"
        "insert into [Znacky] ([OBJ_ID],[TYP],[POCET]) values (3,'A2',4)");
  }

  // --- Actions in the browser window. ---
  static desk::WebBrowser& Browser(desk::Form& f) {
    auto* b = f.FindAs<desk::WebBrowser>("WebBrowser1");
    if (b == nullptr) throw Error("no browser in " + f.name());
    return *b;
  }
  // The page on screen (UTF-8) is handed to `check`, then the link is clicked (with the
  // page's elements as they stand unless `doc` has some).
  void Click(const std::string& href,
             std::function<void(const std::string& page)> check = nullptr,
             desk::PageDocument doc = {}) {
    fdesk_.Do(
        [href, check, doc](desk::Form& f) {
          desk::WebBrowser& b = Browser(f);
          if (check) check(text::Cp1250ToUtf8(*b.page()));
          if (doc.elements.empty()) {
            b.ClickLink(href);
          } else {
            b.ClickLink(href, doc);
          }
        },
        "HtmlForm");
  }
  void Submit(desk::PageDocument doc,
              std::function<void(const std::string& page)> check = nullptr) {
    fdesk_.Do(
        [doc, check](desk::Form& f) {
          desk::WebBrowser& b = Browser(f);
          if (check) check(text::Cp1250ToUtf8(*b.page()));
          b.SubmitForm(doc);
        },
        "HtmlForm");
  }
  // Anything else while a page is on screen.
  void OnPage(std::function<void(desk::Form& f, const std::string& page)> action) {
    fdesk_.Do(
        [action](desk::Form& f) { action(f, text::Cp1250ToUtf8(*Browser(f).page())); },
        "HtmlForm");
  }
  void ClosePage() { fdesk_.CloseWindow("HtmlForm"); }

  static desk::PageElement Input(const std::string& name, const std::string& value,
                                 const std::string& kind = "text") {
    desk::PageElement e;
    e.name = name;
    e.kind = kind;
    e.value = value;
    return e;
  }
  static desk::PageDocument Form(std::vector<desk::PageElement> elements,
                                 const std::string& ok = "Uložit") {
    desk::PageDocument d;
    d.elements = std::move(elements);
    desk::PageElement button = Input("OK", ok, "submit");
    d.elements.push_back(button);
    d.submitter = "OK";
    return d;
  }

  // The captions of the message boxes shown, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& s : fdesk_.shown()) {
      if (s.at_show.name == "HtmlForm" || s.at_show.name == "FieldsDialog") continue;
      for (const auto& c : s.at_show.controls) {
        if (c.kind == desk::ControlKind::Label && !c.caption.empty()) out.push_back(c.caption);
      }
    }
    return out;
  }
  int PagesShown() const {
    int n = 0;
    for (const auto& s : fdesk_.shown()) n += s.at_show.name == "HtmlForm" ? 1 : 0;
    return n;
  }

  // A value read with a connection of the test's own.
  std::string Query(const std::string& sql) {
    data::Connection c;
    c.OpenFile(dbPath_);
    data::Dataset d(&c);
    d.SetCommandText(sql);
    d.Open();
    std::string out;
    while (!d.Eof()) {
      for (int i = 0; i < d.FieldCount(); ++i) out += (i ? "|" : "") + d.Fields(i).AsString();
      out += ";";
      d.Next();
    }
    return out;
  }

  FileDesk fdesk_;
  std::unique_ptr<desk::ScopedDesk> fileScope_;
  shell::ScriptedShell shell_;
  std::unique_ptr<shell::ScopedShell> shellScope_;
  std::vector<std::string> errors_;
};

}  // namespace evidor::testing
