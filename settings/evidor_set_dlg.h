#pragma once
// The settings dialog of the command "Nastavení": the two host options, the visible and
// the sortable columns of the object table, and linking a table into the inventory of
// the current map. (The viewer controller is a different class: TEvidorDlg.)
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/data/data.h"
#include "platform/desk/form.h"

namespace evidor {

inline constexpr const char* kSetAliasNotFound = "Nenalezen alias \"Evidor\"";
inline constexpr const char* kSetCannotOpenFile = "Nelze otevřít soubor %s";
inline constexpr const char* kSettingSignSort = "Evd.ZnackySort";
inline constexpr const char* kSettingTreeType = "Evd.TreeType";

// One list item of a column choice: its mark and the field position it stands for.
struct TIndexItem {
  bool Checked = false;
  int Position = 0;
};
// The field-index set text of the marked items: runs of three or more adjacent
// positions as "first..last", everything else separated by commas.
std::string FormatIndexSet(const std::vector<TIndexItem>& items);

class TEvidorSetDlg : public desk::Form {
 public:
  TEvidorSetDlg();
  ~TEvidorSetDlg() override;

  void FormShow();
  void BtnClick(desk::Button& Sender);
  // Opens the inventory, `_Tables` filtered to the object table's row, its list in
  // Table1; false when it cannot be opened.
  bool OpenDatabase(const std::string& DbFile);
  // The map file of the current object's layer, else of the active map.
  std::string CurrentMapFile();

  desk::CheckBox& SortCB;
  desk::CheckBox& TreeCB;
  desk::Button& BtnVisible;
  desk::Button& BtnSort;
  desk::Button& AddBtn;
  desk::Button& BtnClose;

  data::Connection TableCon;
  data::Dataset _Tables;
  data::Dataset Table1;
  data::Dataset Table2;
  data::Dataset Table3;

  Ref<IApp> HostAppRef;
  HostWindowHandle AppHandle = 0;
};

// The command: options read, dialog shown, options stored however it was closed.
bool ExecuteSettingsCommand(IApp* app, HostWindowHandle appHandle);

}  // namespace evidor
