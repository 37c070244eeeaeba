/*
 * Implements the "Nastavení" dialog and its command: two check boxes mirror host options, and
 * three buttons act on the inventory database that belongs to the current map. A press first finds
 * the map file (the current object's layer, else the active map). It then derives the inventory
 * path either from the "Evidor" alias directory or from the map's own path, depending on the tree
 * option. After that it either hands that path to table linking, or opens it, lists the object
 * table's fields marked from the catalogue row and writes the new choice back as text built by
 * FormatIndexSet. All datasets share one connection, which every press closes and opens again.
 */
#include "settings/evidor_set_dlg.h"

#include <sys/stat.h>

#include "db/aliases.h"
#include "db/link_table.h"
#include "db/schema.h"
#include "db/sql_build.h"
#include "settings/fields_dialog.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"
#include "util/window_placement.h"

namespace evidor {
namespace {

// Only the first "%s" is replaced; a pattern without one comes back unchanged.
std::string Fill(const std::string& pattern, const std::string& value) {
  std::string out = pattern;
  std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Every button sits on the second row (top 31, height 25); only the left edge and width vary.
desk::Button& AddButton(desk::Form& f, const char* name, const char* caption, int l, int w) {
  desk::Button& b = f.Add<desk::Button>(name);
  b.caption = caption;
  b.SetBounds(l, 31, w, 25);
  return b;
}

desk::CheckBox& AddCheck(desk::Form& f, const char* name, const char* caption, int l, int w) {
  desk::CheckBox& c = f.Add<desk::CheckBox>(name);
  c.caption = caption;
  c.SetBounds(l, 8, w, 17);
  return c;
}

// A directory or any other non-regular entry at the path counts as missing.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Emits positions in item order, so gaps in Position (left by skipped memo fields) break runs even
// between adjacent items. Example: items at 0,1,3,4, all marked, give "0,1,3,4" because 3-0 and
// 4-1 are not 2. Items at 0..3, all marked, give "0" at i=0, ".." at i=1 (the next item is two
// positions past the previous one), nothing at i=2, and "3" at i=3, which closes the run: "0..3".
std::string FormatIndexSet(const std::vector<TIndexItem>& items) {
  std::string text;
  bool run = false;
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool marked = items[i].Checked;
    const bool prevMarked = i > 0 && items[i - 1].Checked;
    // An unmarked item closes an open run with the previous item's position. For example 0..255
    // marked and 256 unmarked yields "0..255".
    if (!marked) {
      if (run) {
        text += std::to_string(items[i - 1].Position);
        run = false;
      }
      continue;
    }
    if (text.empty()) {
      text = std::to_string(items[i].Position);
      continue;
    }
    // Opens a run only in the middle of three marked items whose positions are consecutive, so two
    // adjacent positions stay "3,4" and three become "0..2".
    if (prevMarked && i + 1 < n && items[i + 1].Checked &&
        items[i + 1].Position - items[i - 1].Position == 2) {
      if (!run) {
        text += "..";
        run = true;
      }
      continue;
    }
    // Reached when the next item breaks the run. If a run is open, its end is appended after ".."
    // without a comma.
    if (prevMarked) {
      if (run) {
        text += std::to_string(items[i].Position);
        run = false;
      } else {
        text += "," + std::to_string(items[i].Position);
      }
    } else {
      text += "," + std::to_string(items[i].Position);
    }
  }
  if (run && n > 0) text += std::to_string(items[n - 1].Position);
  return text;
}

// Controls are created in declaration order. BtnClose is both default and cancel with mrOk, so
// Enter, Esc and the button all end the dialog with mrOk.
TEvidorSetDlg::TEvidorSetDlg()
    : desk::Form("EvidorDlg", "TEvidorDlg"),
      SortCB(AddCheck(*this, "SortCB", "&Třídit dopravní značky podle názvu", 8, 193)),
      TreeCB(AddCheck(*this, "TreeCB", "Stromová struktura", 232, 126)),
      BtnVisible(AddButton(*this, "BtnVisible", "Položky...", 8, 75)),
      BtnSort(AddButton(*this, "BtnSort", "Třídit podle...", 89, 75)),
      AddBtn(AddButton(*this, "AddBtn", "Propojit tabulku...", 170, 107)),
      BtnClose(AddButton(*this, "BtnClose", "Zavřít", 283, 75)) {
  caption = "Evidor";
  border_style = desk::BorderStyle::Dialog;
  position = desk::Position::ScreenCenter;
  font = desk::Font{"Tahoma", 8};
  SetClientSize(371, 71);
  BtnClose.modal_result = desk::mrOk;
  BtnClose.is_default = true;
  BtnClose.is_cancel = true;
  for (desk::Button* b : {&BtnVisible, &BtnSort, &AddBtn})
    b->on_click = [this](desk::Button& sender) { BtnClick(sender); };
  on_show = [this](desk::Form&) { FormShow(); };
  // All four datasets run on TableCon. _Tables reads the catalogue and is later filtered to the
  // object table's row.
  _Tables.SetConnection(&TableCon);
  _Tables.SetCommandText(kCatalogueSelect);
  _Tables.SetFiltered(true);
  Table1.SetConnection(&TableCon);
  Table2.SetConnection(&TableCon);
  Table3.SetConnection(&TableCon);
}

// The datasets are closed before the connection they use.
TEvidorSetDlg::~TEvidorSetDlg() {
  _Tables.Close();
  Table1.Close();
  Table2.Close();
  Table3.Close();
  TableCon.Close();
}

// A current object decides first, even when its layer belongs to a map other than the active one.
// Without a view, or without a current object and an active map, it throws evidor::Error.
std::string TEvidorSetDlg::CurrentMapFile() {
  Ref<IMapView> view = HostAppRef->MapViews()->ActiveView();
  if (!view) throw Error("Není otevřeno žádné okno mapy");
  if (Ref<Obj> object = view->CurrentObject()) {
    Ref<IUnknown> layer = object->Layer();
    return CastHost<IMapLayer>(layer.get(), "IMapLayer")->Document()->FileName();
  }
  Ref<IMapDocument> map = view->ActiveMap();
  if (!map) throw Error("Okno mapy nemá aktivní mapu");
  return map->FileName();
}

void TEvidorSetDlg::FormShow() {
  // The caption gets the map's base name, for example "Evidor Obce" for "/maps/Obce.2019.map".
  caption += " " + BaseName(CurrentMapFile());
}

bool TEvidorSetDlg::OpenDatabase(const std::string& DbFile) {
  // When no server reference is set, a missing inventory file is refused before any connection is
  // tried, so nothing is created at that path.
  if (GetInventoryServerReference().empty() && !IsFile(DbFile)) return false;
  // Each press opens the database afresh, so a catalogue row written by an earlier press is read
  // again.
  TableCon.Close();
  try {
    TableCon.Open(GetInventoryConnectionString(DbFile));
    _Tables.SetFilter(TableRowFilter(kObjectTable));
    _Tables.SetFiltered(true);
    _Tables.Open();
    std::string codeLists;
    // With no catalogue row the code lists stay empty and the object list is built without them.
    if (!_Tables.IsEmpty()) codeLists = CatalogueText(_Tables, "Ciselniky");
    Table1.SetCommandText(ObjectListSelect(codeLists));
    Table1.Open();
  } catch (const std::exception&) {
    TableCon.Close();
    return false;
  }
  return true;
}

void TEvidorSetDlg::BtnClick(desk::Button& Sender) {
  const std::string mapFile = CurrentMapFile();
  Ref<IAliases> aliases = HostAppRef->Aliases();
  Ref<IAlias> alias = aliases->Find("Evidor");
  if (!alias) {
    ShowError(kSetAliasNotFound);
    return;
  }
  // The viewer command sets the module's data directory at each of its starts; here the
  // directory only places the inventory.
  const std::string dataDir = AddBackslash(AliasValueDirectory(alias->Directory()));
  std::string dbFile;
  // Tree layout: the last extension of the map path is cut, but only a dot after the last slash
  // counts, so "Mapy:/okres.v2/Obce" keeps its directory and becomes "Mapy:/okres.v2/Obce.mdb".
  // "Mapy:/okres/Obce.2019.map" becomes "Mapy:/okres/Obce.2019.mdb", which the aliases then
  // resolve.
  if (HostValueAsBool(HostAppRef->Settings()->GetValue(kSettingTreeType, false))) {
    std::string withExt = mapFile;
    std::size_t slash = withExt.rfind('/');
    std::size_t dot = withExt.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
      withExt.resize(dot);
    dbFile = aliases->ResolvePath(withExt + ".mdb");
  } else {
    // Otherwise the inventory sits in the alias directory under the map's base name, for example
    // ".../evidor/Obce.mdb" for "Obce.2019.map".
    dbFile = dataDir + BaseName(mapFile) + ".mdb";
  }

  // Linking needs only the path and does not open the database here.
  if (&Sender == &AddBtn) {
    LinkTable(dbFile, HostAppRef.get(), AppHandle);
    return;
  }
  if (!OpenDatabase(dbFile)) {
    ShowError(Fill(kSetCannotOpenFile, dbFile));
    return;
  }
  const bool sort = &Sender == &BtnSort;
  const char* column = sort ? "SortItems" : "ShowItems";
  const bool hasRow = !_Tables.IsEmpty();
  // With no catalogue row nothing is marked, but the choice can still be made; it is refused only
  // when written.
  const TFieldIndexSet set = ParseIndexSet(hasRow ? CatalogueText(_Tables, column) : "");

  TFieldsDialog dialog;
  CenterForm(this, dialog);
  dialog.DisableDragging();
  std::vector<int> positions;
  for (int p = 0; p < Table1.FieldCount(); ++p) {
    data::Field& f = Table1.Fields(p);
    // Memo fields cannot be sort keys, so they are left out of the sort list. positions keeps each
    // listed item's real field position, so the written text still refers to field positions.
    if (sort && data::IsMemoKind(f.DataType())) continue;
    // The index set covers positions 0 to 255; fields beyond it are listed unmarked even when the
    // stored text covers them.
    dialog.FieldListBox.Append(f.FieldName(), p <= 255 && set.test(static_cast<std::size_t>(p)));
    positions.push_back(p);
  }
  // Cancelling or closing the field dialog writes nothing.
  if (dialog.ShowModal() != desk::mrOk) return;
  std::vector<TIndexItem> items;
  for (std::size_t i = 0; i < positions.size(); ++i)
    items.push_back({dialog.FieldListBox.items[i].checked, positions[i]});
  const std::string text = FormatIndexSet(items);
  // The throw comes after the choice was made and leaves the catalogue unchanged.
  if (!hasRow)
    throw Error(std::string("Katalog databáze nemá řádek tabulky ") + kObjectTable +
                ", volbu sloupců nelze uložit");
  _Tables.Edit();
  _Tables.FieldByName(column).SetAsString(text);
  _Tables.Post();
}

// The options are read before the dialog opens and stored after it closes, whatever the modal
// result. HostValueAsBool turns stored numbers or texts into the marks, and the marks are stored
// back as Booleans.
bool ExecuteSettingsCommand(IApp* app, HostWindowHandle appHandle) {
  TEvidorSetDlg dlg;
  dlg.HostAppRef = Ref<IApp>(app);
  dlg.AppHandle = appHandle;
  Ref<ISettings> settings = app->Settings();
  dlg.SortCB.checked = HostValueAsBool(settings->GetValue(kSettingSignSort, false));
  dlg.TreeCB.checked = HostValueAsBool(settings->GetValue(kSettingTreeType, false));
  dlg.ShowModal();
  settings->SetValue(kSettingSignSort, dlg.SortCB.checked);
  settings->SetValue(kSettingTreeType, dlg.TreeCB.checked);
  return true;
}

}  // namespace evidor
