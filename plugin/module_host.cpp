#include "plugin/module_host.h"

#include <filesystem>
#include <system_error>

namespace evidor {

std::string HostProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// The host that loads the module here (the reference host, the test hosts) sets the
// desk itself.
void EnsureModuleDesk() {}
void ReleaseModuleDesk() noexcept {}

}  // namespace evidor
