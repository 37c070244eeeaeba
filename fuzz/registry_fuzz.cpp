// The .reg parser: a damaged store file is refused with an error, never half-read or
// rewritten; a readable one survives a write of one value with every other value intact.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

using namespace evidor;
using namespace evidor::registry;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::ScratchDir();
  const std::string file = StoreFile(Root::CurrentUser).string();
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  const char* path = "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases";
  try {
    auto key = Key::Open(Root::CurrentUser, path);
    if (!key) return 0;
    std::vector<std::string> names = key->ValueNames();
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& n : names) {
      if (key->TypeOf(n) == ValueType::String) before.emplace_back(n, *key->ReadString(n));
    }
    (void)key->SubKeyNames();
    key->WriteString("FuzzProbe", "a\"b\\c");
    auto again = Key::Open(Root::CurrentUser, path);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->ReadString("FuzzProbe") == std::optional<std::string>("a\"b\\c"));
    for (const auto& [n, v] : before) {
      if (text::EqualsIgnoreCase(n, "FuzzProbe")) continue;
      FUZZ_CHECK(again->ReadString(n) == std::optional<std::string>(v));
    }
  } catch (const RegistryError&) {
    // A damaged file stays as it was.
    if (ReadAll(file) != text) {
      std::fprintf(stderr, "damaged store file was rewritten\n");
      std::abort();
    }
  }
  return 0;
}
