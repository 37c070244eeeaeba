/*
 * Finds the map the user works on and takes the directory of its inventory, either from the
 * "Evidor" alias or, when the tree setting is on, from beside the map. It then runs the viewer
 * dialog on that inventory. Each run can return a database link that names the next inventory and
 * its condition. The loop opens that inventory in the same directory, and stops when a run returns
 * an empty link.
 */
#include "viewer/evidor_cmd.h"

#include "db/aliases.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"
#include "viewer/evidor_dlg.h"

namespace evidor {

namespace {

// Keeps the trailing slash: "/maps/Obce.map" gives "/maps/", and a path with no slash gives an
// empty string.
std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool RunViewerCommand(IApp& app, IMapView& view) {
  std::string mapFile;
  int eco = 0;
  if (Ref<Obj> object = view.CurrentObject()) {
    Ref<IUnknown> layer = object->Layer();
    Ref<IMapLayer> mapLayer = CastHost<IMapLayer>(layer.get(), "IMapLayer");
    Ref<IMapDocument> document = mapLayer->Document();
    if (document) mapFile = document->FileName();
    eco = object->Eco();
  } else if (Ref<IMapDocument> map = view.ActiveMap()) {
    mapFile = map->FileName();
  }
  // A view without any map (the host may give none) leaves nothing to open.
  if (mapFile.empty()) {
    ShowError(kNoMapOpen);
    return true;
  }
  Ref<IAliases> aliases = app.Aliases();
  Ref<IAlias> alias = aliases->Find("Evidor");
  if (!alias) {
    ShowError(kAliasNotFound);
    return true;
  }
  // The alias value may carry a database reference after its directory.
  EvidorDataDir = AddBackslash(AliasValueDirectory(alias->Directory()));
  std::string directory = EvidorDataDir;
  if (HostValueAsBool(app.Settings()->GetValue("Evd.TreeType", false))) {
    directory = AddBackslash(aliases->ResolvePath(DirectoryPart(mapFile)));
  }
  // The map's base name serves as the first link: its first token names the .mdb file and its
  // second token gives the condition.
  std::string databaseLink = BaseName(mapFile);
  TEvidorDlg dlg;
  do {
    const std::string file = directory + GetToken(databaseLink, 1) + ".mdb";
    const std::string condition = GetToken(databaseLink, 2);
    databaseLink = dlg.Run(file, condition, eco, &app);
    // Only the first inventory starts on the picked map object; an inventory reached through a
    // link starts on its list.
    eco = 0;
  } while (!databaseLink.empty());
  return true;
}

}  // namespace evidor
