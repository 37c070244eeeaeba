// Links of the pages: fields, numbers, the "foto" rest, addresses of before-navigate, and
// the files they name, which must stay inside their folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/error.h"
#include "viewer/html_form.h"
#include "viewer/link.h"

using namespace evidor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string link = LinkFromAddress(text);
  FUZZ_CHECK(link.find('\\') == std::string::npos);
  for (int k = 0; k <= 6; ++k) (void)LinkNumber(LinkField(link, k));
  std::string rest = FotoRest(link);
  FUZZ_CHECK(rest.size() <= link.size());
  // Each field a link can name a file by: the joined path stays below the folder.
  const std::string dir = "/srv/evidence/doc/";
  for (int k = 2; k <= 4; ++k) {
    std::string name = LinkField(link, k);
    try {
      std::string joined = PathInside(dir, name);
      std::string normal = std::filesystem::path(joined).lexically_normal().string();
      if (normal.rfind(dir, 0) != 0 && normal + "/" != dir) {
        std::fprintf(stderr, "'%s' leads to '%s'\n", name.c_str(), normal.c_str());
        std::abort();
      }
    } catch (const Error&) {
    }
  }
  return 0;
}
