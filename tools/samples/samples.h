#pragma once
// Sample inventories and an installation-like directory to run the system on:
//
//   <dir>/user.reg        the directory's own registry (EVIDOR_REGISTRY_DIR=<dir>) with the
//                         aliases "Evidor", "Pracovní" and "Ikony"
//   <dir>/Evidor/         the action images, the inventories Obce.mdb and EvdDopZn.mdb with
//                         their documents folders Obce/ and EvdDopZn/, and the synthetic
//                         inventories asked for
//   <dir>/Pracovní/       the working directory (the page file is written there)
//   <dir>/Ikony/          the traffic-sign pictures
//
// Inventory files are created through the dataset layer, so their column types are the
// ones its Jet type table declares. Contents are fixed: the same call writes the same data.
#include <filesystem>
#include <string>
#include <vector>

namespace evidor::samples {

struct InstallationOptions {
  // Synthetic inventories to write, by number of objects.
  std::vector<int> synthetic_sizes = {1000};
  // Replace the files of an earlier run; without it a directory that is not empty is
  // refused.
  bool overwrite = false;
};

struct Installation {
  std::filesystem::path root;
  std::filesystem::path evidor_dir;  // alias "Evidor"
  std::filesystem::path work_dir;    // alias "Pracovní"
  std::filesystem::path icon_dir;    // alias "Ikony"
};

// The registry key of the aliases.
inline constexpr const char* kAliasKey = "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases";

// Writes the whole directory. Raises evidor::Error with a Czech message on failure.
Installation WriteInstallation(const std::filesystem::path& dir,
                               const InstallationOptions& options = {});

// Single inventories (the file must not exist). The documents folder of the two real
// inventories (the file's path without ".mdb") is written with them.
void WriteObceInventory(const std::filesystem::path& file);
void WriteSignInventory(const std::filesystem::path& file);
// N objects joined to two code lists (20 kinds with a numeric key, 5 states with a text
// key); every 50th object has no kind.
void WriteSyntheticInventory(const std::filesystem::path& file, int objects);

// "Synteticka1000.mdb".
std::string SyntheticFileName(int objects);
// The synthetic inventory of `objects` objects under `cache_dir`, written when missing
// (under a temporary name first, so an interrupted run leaves no partial file).
std::filesystem::path EnsureSyntheticInventory(const std::filesystem::path& cache_dir,
                                               int objects);
// The joined object list of a synthetic inventory, as the viewer states it.
std::string SyntheticListStatement();

}  // namespace evidor::samples
