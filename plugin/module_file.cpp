#include <dlfcn.h>

#include "platform/error.h"
#include "plugin/plugin.h"

namespace evidor {
namespace {
// Any object of this library; the loader maps its address back to the library file.
const char module_anchor = 0;
}  // namespace

std::string ModuleFileName() {
  Dl_info info{};
  if (dladdr(&module_anchor, &info) == 0 || info.dli_fname == nullptr) {
    throw Error("Nelze zjistit soubor knihovny modulu");
  }
  return info.dli_fname;
}

}  // namespace evidor
