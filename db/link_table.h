#pragma once
// Linking a table of another database (another inventory, a dBase folder, an Excel
// workbook) into an inventory: the user picks the table with the host's file dialog and
// the inventory gains a linked table of the same name. Outcomes are told by message
// boxes; the catalogue `_Tables` is not changed.
#include <string>

#include "host/host.h"

namespace evidor {

inline constexpr const char* kLinkCannotOpenFile = "Nelze otevřít soubor %s";
inline constexpr const char* kLinkDialogTitle = "Nalistování souboru";
inline constexpr const char* kLinkDialogFilter = "Microsoft Access (*.mdb)|*.mdb";
inline constexpr int kLinkDialogOptions = 2097668;
inline constexpr const char* kLinkSameTable = "Tatáž tabulka";
inline constexpr const char* kLinkAskReplace = "Tabulka '%s' již existuje. Přepsat?";

// The provider string of a link to a database of this reference's kind.
std::string LinkProviderString(const std::string& databaseRef);

// `dbFile` is the inventory; `app` creates the file dialog, owned by `owner`.
void LinkTable(const std::string& dbFile, IApp* app, HostWindowHandle owner);

}  // namespace evidor
