#include "platform/shell/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/error.h"

extern char** environ;

namespace evidor::shell {

namespace {

std::atomic<Shell*> current{nullptr};

DesktopShell& Desktop() {
  static DesktopShell shell;
  return shell;
}

}  // namespace

void StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    throw Error("Program " + program + " nelze spustit: " + std::strerror(rc));
  }
  // The program runs on by itself; only its exit status is collected, so no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void DesktopShell::OpenDocument(const std::string& path) {
  const char* program = std::getenv("EVIDOR_OPEN_PROGRAM");
  StartProgram(program != nullptr && *program != '\0' ? program : "xdg-open", {path});
}

Shell& Current() {
  Shell* s = current.load();
  return s != nullptr ? *s : Desktop();
}

void SetCurrent(Shell* shell) { current.store(shell); }

ScopedShell::ScopedShell(Shell& shell) : previous_(current.load()) { SetCurrent(&shell); }

ScopedShell::~ScopedShell() { SetCurrent(previous_); }

}  // namespace evidor::shell
