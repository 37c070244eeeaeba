#pragma once
// The demo workspace: the sample installation (inventories, images, the registry file
// with the aliases) and maps whose objects carry the inventories' registration numbers:
//   <dir>/Mapy/Obce.geojson      municipalities as areas, ECO of "Obce", their buildings
//                                (ECO of "Budovy") as small squares inside them, and one
//                                area without a record
//   <dir>/Mapy/EvdDopZn.geojson  street sections as lines, ECO of the "Useky" of
//                                "EvdDopZn", and one section without a record
// The registry file also gets the map zoom settings ("ZoneZoom" 10, "MinZoom").
#include <filesystem>
#include <vector>

namespace evidor::refhost {

struct DemoWorkspace {
  std::filesystem::path root;
  std::vector<std::filesystem::path> maps;  // in the order the window opens them
  bool reused = false;                      // an earlier demo's workspace
};

// Registration numbers the demo maps carry without a record in their inventory.
inline constexpr int kDemoObceWithoutRecord = 9999;
inline constexpr int kDemoSignWithoutRecord = 5100;

// Writes the workspace into `dir` (created when missing). A directory that already
// holds a demo workspace is used as it is, so nothing edited there is lost; any other
// directory that is not empty is refused with evidor::Error. Points EVIDOR_REGISTRY_DIR
// at the workspace for the rest of the process: its aliases and settings are the ones
// the host reads.
DemoWorkspace EnsureDemoWorkspace(const std::filesystem::path& dir);

}  // namespace evidor::refhost
