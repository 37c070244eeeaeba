// evidor-samples: writes the sample installation (inventories, pictures, registry with
// the aliases) into a directory, or the shipped pictures into the resource folder.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error.h"
#include "tools/samples/pictures.h"
#include "tools/samples/samples.h"

namespace {

namespace fs = std::filesystem;
using namespace evidor;

// Prints the Czech usage text to stderr and returns 2, the exit status for any bad command line.
int Usage() {
  std::fputs(
      "Použití:\n"
      "  evidor-samples [--overwrite] [--synthetic N]... ADRESÁŘ\n"
      "      zapíše ukázkovou instalaci (evidence Obce, EvdDopZn a syntetické evidence\n"
      "      o N objektech, výchozí 1000; obrázky; registr s aliasy)\n"
      "  evidor-samples --resources ADRESÁŘ\n"
      "      zapíše obrázky akcí a značek, jak je dodává adresář res/\n",
      stderr);
  return 2;
}

// Truncates any existing file; the stream state is checked after writing, so failing to open and
// failing to write both raise Error.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw Error("Soubor " + file.string() + " nelze zapsat.");
}

}  // namespace

int main(int argc, char** argv) {
  samples::InstallationOptions options;
  // The first --synthetic replaces the default sizes and later ones add to them: --synthetic 10
  // --synthetic 20 gives {10, 20}.
  bool sizes_given = false;
  bool resources = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (arg == "--resources") {
      resources = true;
    } else if (arg == "--synthetic" && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      // Trailing characters and counts outside 0 to 100,000,000 are rejected; the range also keeps
      // the value within int.
      if (*end != '\0' || n < 0 || n > 100'000'000) {
        std::fprintf(stderr, "Neplatný počet objektů: %s\n", argv[i]);
        return 2;
      }
      if (!sizes_given) options.synthetic_sizes.clear();
      sizes_given = true;
      options.synthetic_sizes.push_back(static_cast<int>(n));
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();
  try {
    // Resources mode writes only the pictures, action images into the directory and sign pictures
    // into znacky/, and ignores --overwrite and --synthetic.
    if (resources) {
      fs::create_directories(fs::path(dir) / "znacky");
      for (const auto& p : samples::ActionImages()) Write(fs::path(dir) / p.file_name, p.gif);
      for (const auto& p : samples::SignPictures())
        Write(fs::path(dir) / "znacky" / p.file_name, p.gif);
      return 0;
    }
    samples::Installation inst = samples::WriteInstallation(dir, options);
    std::printf("Ukázková instalace zapsána do %s\n", inst.root.c_str());
    std::printf("Registr: EVIDOR_REGISTRY_DIR=%s\n", inst.root.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
