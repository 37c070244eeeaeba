/*
 * Runs the inventory viewer. It opens one inventory through TableCon, writes HTML pages for the
 * object list, a record's detail, edit and search forms, photos and summaries, and shows them one
 * after another. Run drives a loop in which each shown page returns a link whose first field is a
 * verb that picks the next page; "evd" leaves with the next inventory's name and condition.
 * _Tables reads the catalogue rows describing each table, and Table1 holds the object list with
 * its current filter. Table2 and Table3 are opened for each form and closed again by Finally
 * guards.
 */
#include "viewer/evidor_dlg.h"

#include <sys/stat.h>

#include <memory>

#include "db/aliases.h"
#include "db/schema.h"
#include "db/sql_build.h"
#include "pages/detail_page.h"
#include "pages/form_page.h"
#include "pages/list_page.h"
#include "pages/photo_page.h"
#include "pages/summary_page.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "settings/fields_dialog.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"
#include "viewer/html_form.h"
#include "viewer/link.h"

namespace evidor {

// Set by RunViewerCommand before each dialog; Env passes it to every page writer.
std::string EvidorDataDir;
// Recomputed by OpenDatabase for each inventory it opens.
bool IsSignDatabase = false;

namespace {

// Runs the clean-up when the scope ends, also on failure.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  // Swallows any exception, because a destructor that throws during unwinding would terminate the
  // program.
  ~Finally() {
    try {
      f_();
    } catch (...) {
      // A clean-up must not replace the error that is on its way.
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

bool AskYes(const std::string& question) {
  return MessageDialog(question, mtConfirmation, kButtonsYesNo, 0) == mrYes;
}

// A record ID taken from a link: digits only, so it can go into a filter.
bool IsIdText(const std::string& text) {
  // At most ten digits: "" and "12a" are refused, while "0042" is accepted.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Replaces only the first "%s", so FormatText("%s/%s", "a") gives "a/%s"; a pattern without "%s"
// comes back unchanged.
std::string FormatText(const std::string& pattern, const std::string& value) {
  std::string out = pattern;
  std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

TEvidorDlg::TEvidorDlg() : desk::Form("EvidorDlg") {
  caption = "Evidor";
  // All four datasets share TableCon, so the single Open in OpenDatabase serves each of them.
  for (data::Dataset* d : {&_Tables, &Table1, &Table2, &Table3}) d->SetConnection(&TableCon);
  _Tables.SetCommandText(kCatalogueSelect);
}

TEvidorDlg::~TEvidorDlg() {
  try {
    TableCon.Close();
  } catch (...) {
    // Closing a file that is already gone is not worth an error while freeing.
  }
}

PageEnv TEvidorDlg::Env() const { return CurrentPageEnv(EvidorDataDir, IsSignDatabase); }

bool TEvidorDlg::SignSort() {
  // Without a host or its settings, sign sorting is off.
  if (!HostAppRef) return false;
  Ref<ISettings> settings = HostAppRef->Settings();
  if (!settings) return false;
  return HostValueAsBool(settings->GetValue("Evd.ZnackySort", false));
}

std::string TEvidorDlg::CurrentId() {
  // Empty when the list is closed, past its last row, or has no ID column.
  if (!Table1.Active() || Table1.Eof()) return "";
  data::Field* id = Table1.FindField("ID");
  return id != nullptr ? id->AsString() : "";
}

bool TEvidorDlg::SelectTableRow(const std::string& TableName) {
  // Filters the catalogue down to the named table's row, opening it on first use; true when that
  // row exists.
  _Tables.SetFilter(TableRowFilter(TableName));
  _Tables.SetFiltered(true);
  if (!_Tables.Active()) _Tables.Open();
  return !_Tables.Eof();
}

bool TEvidorDlg::GetCodeLists(std::string& codeLists) {
  codeLists = CatalogueText(_Tables, "Ciselniky");
  return !codeLists.empty();
}

std::string TEvidorDlg::BaseSelect() { return evidor::BaseSelect(Table1.CommandText()); }

bool TEvidorDlg::OpenDatabase(const std::string& DbFile, int Eco) {
  // On a server the inventory is a schema: whether it exists, opening tells.
  const bool onServer = !GetInventoryServerReference().empty();
  // For a missing file inventory this returns false before TableCon or any state is touched, so
  // the previous inventory stays open.
  if (!onServer && !IsRegularFile(DbFile)) return false;
  PendingEco = Eco;
  DocumentDir = DocumentDirOf(DbFile);
  IsSignDatabase = IsSignDatabaseFile(DbFile);
  // The previous inventory's connection closes before the new one opens, so the shared datasets
  // never mix two inventories.
  TableCon.Close();
  OpenFailure.clear();
  try {
    TableCon.Open(GetInventoryConnectionString(DbFile));
    _Tables.SetFilter("");
    _Tables.SetFiltered(false);
    _Tables.Open();
    std::string codeLists;
    // The object table's code lists shape the list select; without a catalogue row or code lists,
    // the plain select is used.
    if (!(SelectTableRow(kObjectTable) && GetCodeLists(codeLists))) codeLists.clear();
    Table1.SetCommandText(ObjectListSelect(codeLists));
    Table1.SetFilter("");
    Table1.SetFiltered(false);
    Table1.Open();
  } catch (const data::JetFileError& error) {
    // A Jet file: the layer's message names the command that converts it.
    OpenFailure = error.what();
    TableCon.Close();
    return false;
  } catch (const std::exception& error) {
    // A server's message says what failed (no such inventory, no connection).
    if (onServer) OpenFailure = error.what();
    TableCon.Close();
    return false;
  }
  return true;
}

std::string TEvidorDlg::Run(const std::string& DbFile, const std::string& Condition, int Eco,
                            IApp* App) {
  HostAppRef = Ref<IApp>(App);
  std::string result;
  bool reopen = false;
  if (!OpenDatabase(DbFile, Eco)) {
    ShowError(OpenFailure.empty() ? FormatText(kCannotOpenFile, DbFile) : OpenFailure);
    return result;
  }
  std::string link;
  // A map pick starts on the object with that map number; otherwise the list opens, narrowed by
  // the link's condition when one is given.
  if (Eco != 0) {
    if (!MapPickStart(Eco, link, reopen)) return result;
  } else {
    if (!Condition.empty()) {
      Table1.Close();
      Table1.SetCommandText(ConditionSelect(BaseSelect(), Condition));
      Table1.Open();
    }
    link = ShowList(false);
  }

  // Each pass reads the verb and up to two arguments of the link the last page returned. Every
  // branch either sets the next link or breaks, and only "evd" sets a result, so any other exit
  // ends the chain with an empty string.
  for (;;) {
    const std::string verb = LinkField(link, 1);
    const std::string f2 = LinkField(link, 2);
    const std::string f3 = LinkField(link, 3);
    if (verb == "sort") {
      Table1.Close();
      Table1.SetCommandText(SortedSelect(BaseSelect(), f2));
      link = ShowList(true);
    } else if (verb == "record") {
      if (f2.empty()) {
        link = ShowList(reopen);
      } else {
        if (!IsIdText(f2)) break;  // a malformed link leaves the database
        Table1.SetFilter("ID=" + f2);
        Table1.SetFiltered(true);
        link = ShowDetail(reopen);
      }
      // The reopen flag is spent once; later list pages reuse the open dataset.
      reopen = false;
    } else if (verb == "suma") {
      if (!ShowSummary(f2.empty() ? std::string(kObjectTable) : f2)) break;
      // After a summary the flow returns to the list through "record;" with no ID.
      link = "record;";
    } else if (verb == "find") {
      // A find with no table searches the object table directly. Otherwise "1" in the third field
      // means direct, and anything else narrows objects through a sub-query on the named table.
      bool ok = f2.empty() ? SearchRecords(kObjectTable, false, true)
                           : SearchRecords(f2, false, f3 == "1");
      if (!ok) break;
      link = "record;";
      // SearchRecords left Table1 closed with a new statement, so the next list must reopen it.
      reopen = true;
    } else if (verb == "edit") {
      std::string id = f2;
      bool saved = false;
      // No ID means a new object record, which carries the map number still pending from a map
      // pick; that number is spent once the record is saved.
      if (id.empty()) {
        int newId = 0;
        saved = EditRecord(kObjectTable, "ID=-1", PendingEco, &newId);
        if (saved) {
          id = std::to_string(newId);
          PendingEco = 0;
        }
      } else if (LinkNumber(id) > 0) {
        saved = EditRecord(kObjectTable, "ID=" + std::to_string(LinkNumber(id)), 0);
        if (saved) id = CurrentId();
      } else {
        saved = EditRecord(id, f3, 0);
        id = CurrentId();
      }
      reopen = saved;
      // A cancelled edit returns to the record, while a failed edit that was not cancelled ends
      // the dialog.
      if (saved || EditCancelled) {
        link = "record;" + id;
      } else {
        break;
      }
    } else if (verb == "delete") {
      bool deleted = false;
      link = DeleteRecord(link, deleted);
      reopen = deleted;
    } else if (verb == "foto") {
      if (LinkNumber(f2) > 0) {
        const std::string id = std::to_string(LinkNumber(f2));
        Table1.SetFilter("ID=" + id);
        Table1.SetFiltered(true);
        // A photo page that closes without a link gives an empty link, which ends the dialog at
        // the next pass.
        link = ShowPhotos(id, "", "", false).empty() ? "" : "record;";
      } else {
        // Otherwise f2 names a file, FotoRest gives the caption, and "1" in f3 takes the file from
        // the icon directory.
        link = ShowPhotos(CurrentId(), f2, FotoRest(link), f3 == "1");
      }
    } else if (verb == "doc") {
      if (OpenDocument(f2)) break;
      link = "record;" + CurrentId();  // not opened: the record stays on screen
    } else if (verb == "evd") {
      // Hands back the next inventory's file token and condition: "evd;Plain;DRUH=1" returns
      // "Plain;DRUH=1".
      result = f2 + ";" + f3;
      break;
    } else {
      break;
    }
  }
  return result;
}

// The first sub-table in catalogue order that has both ECO and OBJ_ID columns and a row with this
// ECO gives the owner; the result is 0 when none does.
std::int64_t TEvidorDlg::OwnerOfSubTableRow(int eco) {
  _Tables.SetFilter(kTitledRowsFilter);
  _Tables.SetFiltered(true);
  _Tables.First();
  if (!_Tables.Eof()) _Tables.Next();  // the object table's own row
  for (; !_Tables.Eof(); _Tables.Next()) {
    data::Dataset rows(&TableCon);
    // The "0=1" condition reads no rows, only the columns, to check for ECO and OBJ_ID.
    rows.SetCommandText(RecordSelect(CatalogueText(_Tables, "Table"), "0=1"));
    rows.Open();
    if (rows.FindField("ECO") == nullptr || rows.FindField("OBJ_ID") == nullptr) continue;
    rows.Close();
    rows.SetCommandText(RecordSelect(CatalogueText(_Tables, "Table"),
                                     "ECO=" + std::to_string(eco)));
    rows.Open();
    if (!rows.Eof() && !rows.FieldByName("OBJ_ID").IsNull()) {
      return rows.FieldByName("OBJ_ID").AsLargeInt();
    }
  }
  return 0;
}

// An object table with its own ECO column is filtered on it directly, falling back to a
// sub-table's owner. Without that column, ObjectOfEcoSelect maps the number to an object ID
// through Table2. False means the user backed out.
bool TEvidorDlg::MapPickStart(int eco, std::string& link, bool& reopen) {
  if (Table1.FindField("ECO") != nullptr) {
    Table1.SetFilter("ECO=" + std::to_string(eco));
    Table1.SetFiltered(true);
    if (Table1.IsEmpty()) {
      // The number of a sub-table's row (a building of a town): its object is shown,
      // with the row marked as the picked one.
      const std::int64_t owner = OwnerOfSubTableRow(eco);
      // With no owner found, the ECO filter stays, the list is empty, and the new-record path
      // below follows.
      if (owner > 0) Table1.SetFilter("ID=" + std::to_string(owner));
    }
  } else {
    Finally closeTable2([this] { Table2.Close(); });
    Table2.Close();
    Table2.SetCommandText(ObjectOfEcoSelect(eco));
    Table2.Open();
    if (!Table2.Eof()) {
      Table1.SetFilter("ID=" + Table2.Fields(0).AsString());
      Table1.SetFiltered(true);
      if (Table1.IsEmpty()) {
        // The linked record is gone: its links are stale.
        Table2.First();
        while (!Table2.Eof()) Table2.Delete();
        // After every link row is deleted, the reopened Table2 is at Eof, so the not-found path
        // follows.
        Table2.Close();
        Table2.Open();
      }
    }
    if (Table2.Eof()) {
      Table2.Close();
      ShowInformation(kObjectNotFoundPick);
      // The user links the number to an object: "edit;" creates one, a "record;ID" link picks one,
      // and anything else gives up.
      link = ShowList(false);
      if (link == "edit;") {
        int newId = 0;
        if (!EditRecord(kObjectTable, "ID=-1", 0, &newId)) return false;
        // Shaped as a link so that field 2 holds the new ID, read just like a picked record's ID.
        link = ";" + std::to_string(newId);
        Table1.Close();
        Table1.Open();
      } else if (LinkField(link, 1) != "record" || LinkField(link, 2).empty()) {
        return false;
      }
      const std::string id = LinkField(link, 2);
      if (!IsIdText(id)) return false;
      Table1.SetFilter("ID=" + id);
      Table1.SetFiltered(true);
      // A segment row carrying the map number ties it to the chosen object.
      if (!EditRecord(kSegmentTable, "ID=-1", eco)) return false;
    }
  }
  Table1.SetFiltered(true);
  reopen = true;
  // No object carries the number, so a new object is offered with it; a cancel still leads to the
  // list.
  if (Table1.IsEmpty()) {
    int newId = 0;
    if (EditRecord(kObjectTable, "ID=-1", eco, &newId)) {
      PendingEco = 0;
      link = "record;" + std::to_string(newId);
    } else if (EditCancelled) {
      link = "record;";
    } else {
      return false;
    }
  } else {
    link = ShowDetail(false);
  }
  return true;
}

std::string TEvidorDlg::ShowList(bool reopen) {
  // Kept before the filter is switched off, so the list page can show the filter it came from.
  const std::string previousFilter = Table1.Filter();
  if (reopen) Table1.Close();
  Table1.SetFiltered(false);
  if (!Table1.Active()) Table1.Open();
  TCatalogueRow row;
  if (SelectTableRow(kObjectTable)) row = ReadCatalogueRow(_Tables);
  const std::string page = PageFileName();
  // A long list shows its first rows while the rest is still being written.
  THtmlForm form;
  return form.ShowWrittenPage(this, page, [&] {
    WriteListPage(Table1, page, previousFilter, row.Parametry, row.SortItems, row.ShowItems,
                  row.Odkazy, row.Title, EcoList, Env());
  });
}

std::string TEvidorDlg::ShowDetail(bool reopen) {
  if (reopen) Table1.Close();
  if (!Table1.Active()) Table1.Open();
  if (Table1.IsEmpty() && Table1.Filtered()) {
    // The record is not in the current list: the list's conditions go.
    SearchRecords(kObjectTable, true, true);
    Table1.Open();
  }
  // Still empty, so the ID is in no record. Run gets "record;" on cancel and "" on failure, which
  // ends it.
  if (Table1.IsEmpty()) {
    int newId = 0;
    if (EditRecord(kObjectTable, "ID=-1", PendingEco, &newId)) {
      PendingEco = 0;
      return "record;" + std::to_string(newId);
    }
    return EditCancelled ? "record;" : "";
  }
  const std::int64_t objectId = Table1.FieldByName("ID").AsLargeInt();
  // owned keeps each sub-table dataset alive until the page is written, while subTables hands the
  // writer plain pointers to them.
  std::vector<std::unique_ptr<data::Dataset>> owned;
  std::vector<data::Dataset*> subTables;
  std::string titles;
  _Tables.SetFilter(kTitledRowsFilter);
  _Tables.SetFiltered(true);
  _Tables.First();
  if (!_Tables.Eof()) _Tables.Next();  // the object table's own row
  while (!_Tables.Eof()) {
    TCatalogueRow row = ReadCatalogueRow(_Tables);
    titles += row.Title + ";";
    owned.push_back(std::make_unique<data::Dataset>(&TableCon));
    OpenSubTable(*owned.back(), row.Table, row.Ciselniky, objectId, IsSignDatabase);
    subTables.push_back(owned.back().get());
    _Tables.Next();
  }
  // The catalogue filter still selects the titled rows; it is set back to the object table's row,
  // whose Parametry and names head the page.
  if (!SelectTableRow(kObjectTable)) return "";
  TCatalogueRow row = ReadCatalogueRow(_Tables);
  const std::string page = PageFileName();
  WriteDetailPage(Table1, _Tables, subTables, EcoList, PendingEco, row.Parametry, titles,
                  row.Name, row.Title, DocumentDir, page, Env());
  // The sub-table datasets are freed before the page is shown.
  owned.clear();
  THtmlForm form;
  return form.ShowPage(this, page, nullptr, nullptr);
}

std::string TEvidorDlg::ShowPhotos(const std::string& recordId, const std::string& fileName,
                                   const std::string& caption, bool icon) {
  const std::string page = PageFileName();
  if (icon) {
    WritePicturePage(page, PathInside(GetIconDir(), fileName), recordId, caption);
  } else {
    std::string photoEntry;
    TCatalogueRow row;
    if (SelectTableRow(kObjectTable)) {
      row = ReadCatalogueRow(_Tables);
      // Only the first ';'-separated entry of Odkazy is read. After three tokens are skipped,
      // whatever remains is the photo entry.
      const std::string entry = row.Odkazy.substr(0, row.Odkazy.find(';'));
      int pos = 1;
      for (int i = 0; i < 3; ++i) NextToken(entry, pos);
      if (pos - 1 < static_cast<int>(entry.size())) {
        int all = 1;
        photoEntry = ExtractToken(entry.substr(static_cast<std::size_t>(pos - 1)), all, CharSet());
      }
    }
    bool photoPage = false;
    if (!photoEntry.empty()) {
      if (fileName.empty()) {
        photoPage = true;
      } else if (Table1.Active() && !Table1.Eof()) {
        // The photo entry's first token is a column index. A file equal to that column's value,
        // ignoring case, gets the photo page; any other file gets a plain picture page.
        const int column = LinkNumber(GetToken(photoEntry, 1));
        if (column >= 0 && column < Table1.FieldCount()) {
          photoPage =
              text::EqualsIgnoreCase(fileName, Table1.Fields(column).AsString());
        }
      }
    }
    if (photoPage) {
      WritePhotoPage(Table1, page, DocumentDir, row.Title + "," + row.Name + "," + photoEntry,
                     recordId, Env());
    } else {
      WritePicturePage(page, PathInside(DocumentDir, fileName), recordId, caption);
    }
  }
  THtmlForm form;
  return form.ShowPage(this, page, nullptr, nullptr);
}

// Opens Table2 on the record meeting condition, or appends one when none does, then writes and
// shows the form, which posts the record itself. Returns true only on OK with a successful post.
// It sets EditCancelled for the caller and fills newId with the saved ID.
bool TEvidorDlg::EditRecord(const std::string& table, const std::string& condition, int eco,
                            int* newId) {
  std::string link;
  bool result = false;
  {
    Finally closeAll([this] {
      Table2.Close();
      Table3.Close();
    });
    Table2.Close();
    Table2.SetCommandText(RecordSelect(table, condition));
    Table2.Open();
    std::string heading;
    if (Table2.Eof()) {
      Table2.Append();
      // A new record is tied to the object on screen through OBJ_ID and to the map through ECO,
      // where those columns exist.
      if (data::Field* objId = Table2.FindField("OBJ_ID")) {
        const std::string id = CurrentId();
        if (!id.empty()) objId->SetAsString(id);
      }
      if (data::Field* ecoField = Table2.FindField("ECO")) {
        // A number that a record already carries is not offered again: the new record
        // would be a second one for the same map object, unreachable from the map.
        if (eco != 0 && EcoTaken(table, eco)) eco = 0;
        if (eco != 0) {
          ecoField->SetAsInteger(eco);
        } else if (!AskYes(kAskInsertWithoutEco)) {
          // Refusing the insert is a cancel: the user goes back where they were.
          Table2.Cancel();
          EditCancelled = true;
          return false;
        }
      }
      heading = "Vložení";
      // Date and date-time fields start as today, time fields as now.
      for (int i = 0; i < Table2.FieldCount(); ++i) {
        data::Field& f = Table2.Fields(i);
        if (f.DataType() == data::ftDate || f.DataType() == data::ftDateTime) {
          f.SetAsDateTime(text::DateTime::Today());
        } else if (f.DataType() == data::ftTime) {
          f.SetAsDateTime(text::DateTime::Now());
        }
      }
    } else {
      Table2.Edit();
      heading = "Editace";
    }
    // Without a catalogue row no form can be built; the edit fails and EditCancelled keeps its
    // last value.
    if (!SelectTableRow(table)) {
      Table2.Cancel();
      return false;
    }
    const data::Field* ecoField = Table2.FindField("ECO");
    // The number shown when the form opens; an existing record saved with its number unchanged is
    // not checked against other records.
    const std::string ecoShown = ecoField != nullptr ? ecoField->AsString() : std::string();
    TCatalogueRow row = ReadCatalogueRow(_Tables);
    FormPageOptions options;
    options.headingWord = heading;
    options.name = row.Name;
    options.ciselniky = row.Ciselniky;
    options.fileItems = row.FileItems;
    options.editMode = true;
    options.signSort = SignSort();
    options.searchMode = false;
    const std::string page = PageFileName();
    WriteFormPage(Table2, Table3, page, options, Env());
    bool posted = false;
    std::string conflict;
    {
      THtmlForm form;
      // The record is posted while the form is still open, so that a refused save
      // (a duplicate number, a missing value the database requires) leaves the user in
      // the form with what they typed and the message.
      form.AfterSubmit = [&] {
        if (ecoField != nullptr && !ecoField->IsNull() &&
            (Table2.State() == data::dsInsert || ecoField->AsString() != ecoShown) &&
            EcoTaken(table, ecoField->AsLargeInt())) {
          // A taken number is refused before Post, so nothing reaches the table.
          throw Error(FormatText(kEcoTaken, ecoField->AsString()));
        }
        try {
          Table2.Post();
          posted = true;
        } catch (const data::ConflictError& e) {
          // Someone else changed or deleted the record meanwhile: nothing the form can
          // mend; the flow tells the user once the window is closed.
          conflict = e.what();
        }
      };
      link = form.ShowPage(this, page, &Table2, nullptr);
    }
    // Only the cancel link counts as a cancel; any other link that is not OK, or a closed window,
    // ends as a failure.
    if (link == kLinkCancelled) {
      link.clear();
      EditCancelled = true;
    } else {
      EditCancelled = false;
    }
    if (link == kLinkOK && !conflict.empty()) {
      // Their change stays; the user goes back to the record as stored.
      Table2.Cancel();
      ShowError(conflict);
      EditCancelled = true;
      return false;
    }
    if (link == kLinkOK && posted) {
      // newId receives the ID the posted row carries.
      if (newId != nullptr) *newId = Table2.FieldByName("ID").AsInteger();
      result = true;
    } else if (Table2.State() == data::dsInsert || Table2.State() == data::dsEdit) {
      Table2.Cancel();
    }
  }
  if (!result && LinkField(link, 1) == "edit") {
    // A code-list link of the form: edit the code list, then the record anew.
    if (EditRecord(LinkField(link, 2), LinkField(link, 3), 0, nullptr)) {
      return EditRecord(table, condition, eco, newId);
    }
  }
  return result;
}

// True when any row of table already has this map number.
bool TEvidorDlg::EcoTaken(const std::string& table, std::int64_t eco) {
  data::Dataset carriers(&TableCon);
  carriers.SetCommandText(RecordSelect(table, "ECO=" + std::to_string(eco)));
  carriers.Open();
  return !carriers.Eof();
}

// Fields 2 and 3 of the link name the table and condition of the row to delete. A "0" in field 4
// returns to the list after a deletion, and anything else returns to the current record. Declining
// the question deletes nothing.
std::string TEvidorDlg::DeleteRecord(const std::string& link, bool& deleted) {
  deleted = false;
  bool found = true;
  if (AskYes(kAskDelete)) {
    deleted = true;
    Finally closeTable2([this] { Table2.Close(); });
    Table2.Close();
    Table2.SetCommandText(RecordSelect(LinkField(link, 2), LinkField(link, 3)));
    Table2.Open();
    if (Table2.Eof()) {
      found = false;
    } else {
      Table2.Delete();
    }
  }
  if (!found) ShowInformation(kDeletedRecordMissing);
  if (LinkField(link, 4) == "0" && deleted) return "record;";
  return "record;" + CurrentId();
}

// Shows a search form on an appended row that is never posted and turns its values into a
// condition; reset skips the form and drops any condition. Table1 is left closed with the restated
// select. Returns false only when the form gives no link.
bool TEvidorDlg::SearchRecords(const std::string& table, bool reset, bool direct) {
  std::string s;
  if (!reset) {
    std::string link;
    std::vector<std::string> operators;
    {
      Finally closeAll([this] {
        Table2.Close();
        Table3.Close();
      });
      Table2.Close();
      Table2.SetCommandText(TableSelect(table));
      Table2.Open();
      Table2.Append();
      if (!SelectTableRow(table)) {
        Table2.Cancel();
        // Without a catalogue row the search is skipped and Table1 stays as it was.
        return true;
      }
      TCatalogueRow row = ReadCatalogueRow(_Tables);
      FormPageOptions options;
      options.headingWord = "Vyhledání";
      options.name = row.Name;
      options.ciselniky = row.Ciselniky;
      options.fileItems = row.FileItems;
      options.editMode = false;
      options.signSort = SignSort();
      options.searchMode = true;
      const std::string page = PageFileName();
      WriteFormPage(Table2, Table3, page, options, Env());
      {
        THtmlForm form;
        link = form.ShowPage(this, page, &Table2, &operators);
      }
      if (link.empty()) {
        Table2.Cancel();
        return false;
      }
      // Any link other than OK restates the select with an empty condition, which clears the
      // search.
      if (link == kLinkOK) s = SearchCondition(Table2, operators);
      Table2.Cancel();
    }
  }
  // Searching a sub-table narrows objects through a sub-query unless direct is set; the object
  // table is always searched directly.
  const bool subQuery = !direct && !text::EqualsIgnoreCase(table, kObjectTable);
  const std::string statement = RestateAfterSearch(BaseSelect(), s, table, subQuery);
  Table1.Close();
  Table1.SetCommandText(statement);
  return true;
}

// Offers the summable user fields of table plus a count, builds the summary select from Table1 and
// the checked items, and shows the result. Returns true when the dialog is cancelled or nothing is
// checked, otherwise whether the page ended on OK; on false Run ends.
bool TEvidorDlg::ShowSummary(const std::string& table) {
  TFieldsDialog dialog;
  {
    Finally closeTable2([this] { Table2.Close(); });
    Table2.Close();
    Table2.SetCommandText(TableSelect(table));
    Table2.Open();
    for (int i = 0; i < Table2.FieldCount(); ++i) {
      data::Field& f = Table2.Fields(i);
      if (IsUserField(f.FieldName(), true) && data::IsSummableKind(f.DataType())) {
        dialog.FieldListBox.Append(f.FieldName());
      }
    }
  }
  dialog.FieldListBox.Append(kSummaryCount, true);
  if (dialog.ShowModal() != desk::mrOk) return true;
  std::vector<std::string> items;
  std::string header;
  for (const auto& item : dialog.FieldListBox.items) {
    if (!item.checked) continue;
    items.push_back(item.text);
    header += item.text + ",";
  }
  if (items.empty()) {
    // The dialog does not let it happen; an empty select list would only fail later.
    ShowInformation(kNothingToSum);
    return true;
  }
  const std::string statement = SummarySelect(
      Table1, table, SummarySelectList(items),
      [](const std::string& question) { return AskYes(question); });
  std::string title;
  {
    Finally closeTable2([this] { Table2.Close(); });
    Table2.Close();
    Table2.SetCommandText(statement);
    {
      SetBusyCursor(true);
      // The guard resets the busy cursor even when opening throws.
      Finally normal([] { SetBusyCursor(false); });
      Table2.Open();
    }
    if (SelectTableRow(kObjectTable)) title = CatalogueText(_Tables, "Title");
    WriteSummaryPage(PageFileName(), title, header, Table2, Env());
  }
  THtmlForm form;
  return form.ShowPage(this, PageFileName(), nullptr, nullptr) == kLinkOK;
}

// Opens a file from the record's document directory with the shell. Returns false after a message
// when the file is missing or the shell refuses it, so Run keeps the record on screen.
bool TEvidorDlg::OpenDocument(const std::string& fileName) {
  const std::string path = PathInside(DocumentDir, fileName);
  if (!IsRegularFile(path)) {
    ShowError(FormatText(kFileNotFound, path));
    return false;
  }
  try {
    shell::Current().OpenDocument(path);
  } catch (const Error& e) {
    ShowError(e.what());
    return false;
  }
  return true;
}

}  // namespace evidor
