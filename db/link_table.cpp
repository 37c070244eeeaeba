#include "db/link_table.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "db/aliases.h"
#include "platform/data/catalog.h"
#include "platform/data/link_remote.h"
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
// The same file by its identity (device and file number; Windows' stat has no file
// number, the library asks the system for it).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string LinkProviderString(const std::string& databaseRef) {
  switch (GetDatabaseKind(databaseRef)) {
    case dkExcel: return "Excel 8.0";
    case dkDBase: return "DBase 5.0";
    case dkParadox: return "Paradox 7.X";
    case dkAccess: return "MS Access;UID=Admin;PWD=" + GetDatabasePassword();
    case dkPostgreSQL: return "PostgreSQL";
    // The connect string itself: without it the link could reach nothing.
    case dkOdbc: return databaseRef;
    default: return "";
  }
}

void LinkTable(const std::string& dbFile, IApp* app, HostWindowHandle owner) {
  // A workspace on a server keeps the inventory as a schema named like the file.
  const std::string server = GetInventoryServerReference();
  if (server.empty() && !FileExists(dbFile)) {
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
  const TDatabaseKind kind = GetDatabaseKind(ref.DatabaseRef);
  // A server table may name its schema ("Obce.Objekty"); the link takes the table's name.
  const bool onServer = kind == dkPostgreSQL || kind == dkOdbc;
  const std::string localName =
      onServer ? data::SplitRemoteTableName(ref.TableName).table : ref.TableName;

  data::Catalog catalog;
  if (server.empty()) {
    if (text::EqualsIgnoreCase(ref.DatabaseRef, "Access;" + dbFile) ||
        (kind == dkAccess && SameFile(GetLinkDataSource(ref.DatabaseRef), dbFile))) {
      ShowError(kLinkSameTable);
      return;
    }
    catalog.SetActiveConnection(GetConnectionString("Access;" + dbFile));
  } else {
    catalog.SetActiveConnection(GetInventoryConnectionString(dbFile));
  }

  data::CatalogTable table;
  table.Name = localName;
  table.SetProperty(data::kPropCreateLink, true);
  table.SetProperty(data::kPropRemoteTableName, ref.TableName);
  table.SetProperty(data::kPropLinkDatasource, GetLinkDataSource(ref.DatabaseRef));
  table.SetProperty(data::kPropLinkProviderString, LinkProviderString(ref.DatabaseRef));
  // On a server the inventory's own tables may be reached under another spelling of the
  // server or through ODBC: replacing one by a link to itself would lose it.
  if (!server.empty() && catalog.LinksToItself(table)) {
    ShowError(kLinkSameTable);
    return;
  }
  // A source that cannot be linked is refused before a table of the same name is
  // replaced, so a failed link never costs the existing table.
  data::Catalog::VerifyLink(table);

  std::vector<std::string> tables;
  ListCatalogTables(catalog, tables);
  for (const std::string& name : tables) {
    if (!text::EqualsIgnoreCase(name, localName)) continue;
    if (MessageDialog(Fill(kLinkAskReplace, localName), mtConfirmation, kButtonsYesNoCancel,
                      0) != mrYes)
      return;
    catalog.DeleteTable(name);
    break;
  }

  catalog.Append(table);
}

}  // namespace evidor
