#pragma once
// Helpers shared by the fuzz targets: a scratch directory of the process and the
// registry store pointed into it, so no target touches the user's settings.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace evidor::fuzz {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "evidor-fuzz-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    if (made == nullptr) std::abort();
    std::string d = made;
    ::setenv("EVIDOR_REGISTRY_DIR", (d + "/reg").c_str(), 1);
    std::filesystem::create_directories(d + "/reg");
    return d;
  }();
  return dir;
}

// Splits the input at the first `sep` (the second part empty when there is none).
inline std::pair<std::string, std::string> SplitInput(std::string_view in, char sep = '\n') {
  std::size_t p = in.find(sep);
  if (p == std::string_view::npos) return {std::string(in), std::string()};
  return {std::string(in.substr(0, p)), std::string(in.substr(p + 1))};
}

// A failed property: print it and stop, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                   \
  do {                                                                     \
    if (!(cond)) {                                                         \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

}  // namespace evidor::fuzz
