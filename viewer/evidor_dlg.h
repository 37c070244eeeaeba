#pragma once
// The viewer controller: owns one viewing run of an inventory database (connection,
// catalogue, the object list), shows page after page in the browser window and
// dispatches the link the user chose to the next flow, until the user leaves the
// database. An "evd" link makes Run return the database link of the next inventory.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "pages/list_page.h"
#include "pages/page_frame.h"
#include "platform/data/data.h"
#include "platform/desk/form.h"

namespace evidor {

// The directory of the host alias "Evidor" with a trailing "/": set by the viewer
// command at every start; the pages take their images from it.
extern std::string EvidorDataDir;
// The open database is the traffic-sign inventory.
extern bool IsSignDatabase;

// Messages of the controller and its flows.
inline constexpr const char* kCannotOpenFile = "Nelze otevřít soubor %s";
inline constexpr const char* kObjectNotFoundPick =
    "Objekt nenalezen. Vyberte záznam, ke kterému jej chcete přidat";
inline constexpr const char* kAskDelete = "Opravdu chcete smazat tento záznam?";
inline constexpr const char* kAskInsertWithoutEco =
    "EČO objektu není platné. Chcece přesto vložit záznam?";
inline constexpr const char* kAskOverwrite = "%s\r\nSoubor již existuje. Přepsat?";
inline constexpr const char* kFileNotFound = "%s\r\nSoubor nebyl nalezen";
inline constexpr const char* kDeletedRecordMissing =
    "Záznam ke smazání nebyl nalezen, patrně jej mezitím smazal jiný uživatel";
inline constexpr const char* kNothingToSum = "Nebyla vybrána žádná položka k součtu";
inline constexpr const char* kEcoTaken =
    "EČO %s již nese jiný záznam. Zadejte jiné číslo, nebo pole EČO nechte prázdné";

// "%s" in `pattern` replaced by `value` (the first occurrence).
std::string FormatText(const std::string& pattern, const std::string& value);

class TEvidorDlg : public desk::Form {
 public:
  TEvidorDlg();
  ~TEvidorDlg() override;

  // One database: returns the database link of the next one, empty to end.
  std::string Run(const std::string& DbFile, const std::string& Condition, int Eco, IApp* App);
  bool OpenDatabase(const std::string& DbFile, int Eco);
  // `_Tables` filtered to the catalogue row of the table; true when there is one.
  bool SelectTableRow(const std::string& TableName);
  // The code-list bindings of the current catalogue row; true when not empty.
  bool GetCodeLists(std::string& codeLists);
  // The object list's statement cut before its order-by part.
  std::string BaseSelect();

  // Page flows: each returns the link chosen in its window, empty when it was closed.
  std::string ShowList(bool reopen);
  std::string ShowDetail(bool reopen);
  std::string ShowPhotos(const std::string& recordId, const std::string& fileName,
                         const std::string& caption, bool icon);
  // Insert or update of one record; true when posted, `newId` then holds its ID.
  bool EditRecord(const std::string& table, const std::string& condition, int eco,
                  int* newId = nullptr);
  // Whether a record of the table carries the map registration number.
  bool EcoTaken(const std::string& table, std::int64_t eco);
  // The "delete" link: asks, deletes, and returns the next link.
  std::string DeleteRecord(const std::string& link, bool& deleted);
  // False when the search window was closed; true otherwise.
  bool SearchRecords(const std::string& table, bool reset, bool direct);
  // False when the summary window was closed other than by "Návrat".
  bool ShowSummary(const std::string& table);
  // The "mapa" link: selects the objects in the host's active map view.
  void ShowInMap(const std::string& link);
  // The "doc" link: the document of the documents folder opened by the desktop.
  // False when the document was not opened (the user has been told why).
  bool OpenDocument(const std::string& fileName);

  // What the page writers take from the run.
  PageEnv Env() const;
  // The "Evd.ZnackySort" setting of the host; false without a host.
  bool SignSort();
  // The ID of the object list's current record as text; empty when there is none.
  std::string CurrentId();

  data::Connection TableCon;
  data::Dataset _Tables;
  data::Dataset Table1;
  data::Dataset Table2;
  data::Dataset Table3;

  Ref<IApp> HostAppRef;
  int PendingEco = 0;
  std::string DocumentDir;
  // Why the last OpenDatabase failed, when that is a Jet file to convert.
  std::string OpenFailure;
  bool EditCancelled = false;
  TEcoList EcoList;

 private:
  // The start on a picked map object; false ends the run.
  bool MapPickStart(int eco, std::string& link, bool& reopen);
  // The object whose sub-table row carries the number; 0 when none does.
  std::int64_t OwnerOfSubTableRow(int eco);
};

}  // namespace evidor
