#include "db/link_table.h"

#include <sys/stat.h>

#include <vector>

#include "db/aliases.h"
#include "platform/data/catalog.h"
#include "platform/text/text.h"
#include "util/message_dialog.h"

namespace evidor {
namespace {

std::string Fill(const std::string& pattern, const std::string& value) {
  std::string out = pattern;
  std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The same file however its path is spelled (links, "./", "//"): a link of the
// inventory into itself would replace its own table by a link to that very table.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

}  // namespace

std::string LinkProviderString(const std::string& databaseRef) {
  switch (GetDatabaseKind(databaseRef)) {
    case dkExcel: return "Excel 8.0";
    case dkDBase: return "DBase 5.0";
    case dkParadox: return "Paradox 7.X";
    case dkAccess: return "MS Access;UID=Admin;PWD=" + GetDatabasePassword();
    default: return "";
  }
}

void LinkTable(const std::string& dbFile, IApp* app, HostWindowHandle owner) {
  if (!FileExists(dbFile)) {
    ShowError(Fill(kLinkCannotOpenFile, dbFile));
    return;
  }
  Ref<IOpenFileDialog> dialog = CreateOpenFileDialog(app);
  dialog->SetOwner(owner);
  dialog->SetTitle(kLinkDialogTitle);
  dialog->SetFilter(kLinkDialogFilter);
  dialog->SetOptions(kLinkDialogOptions);
  if (!dialog->Execute()) return;
  TTableReference ref = SplitTableReference(dialog->FileName());

  if (text::EqualsIgnoreCase(ref.DatabaseRef, "Access;" + dbFile) ||
      (GetDatabaseKind(ref.DatabaseRef) == dkAccess &&
       SameFile(GetLinkDataSource(ref.DatabaseRef), dbFile))) {
    ShowError(kLinkSameTable);
    return;
  }

  data::Catalog catalog;
  catalog.SetActiveConnection(GetConnectionString("Access;" + dbFile));
  data::CatalogTable table;
  table.Name = ref.TableName;
  table.SetProperty(data::kPropCreateLink, true);
  table.SetProperty(data::kPropRemoteTableName, ref.TableName);
  table.SetProperty(data::kPropLinkDatasource, GetLinkDataSource(ref.DatabaseRef));
  table.SetProperty(data::kPropLinkProviderString, LinkProviderString(ref.DatabaseRef));
  // A source that cannot be linked is refused before a table of the same name is
  // replaced, so a failed link never costs the existing table.
  data::Catalog::VerifyLink(table);

  std::vector<std::string> tables;
  ListCatalogTables(catalog, tables);
  for (const std::string& name : tables) {
    if (!text::EqualsIgnoreCase(name, ref.TableName)) continue;
    if (MessageDialog(Fill(kLinkAskReplace, ref.TableName), mtConfirmation, kButtonsYesNoCancel,
                      0) != mrYes)
      return;
    catalog.DeleteTable(name);
    break;
  }

  catalog.Append(table);
}

}  // namespace evidor
