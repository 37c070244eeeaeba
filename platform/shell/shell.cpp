#include "platform/shell/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/error.h"
#include "platform/registry/registry.h"
#include "platform/text/system_error.h"

extern char** environ;

namespace evidor::shell {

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
    throw Error("Program " + program + " nelze spustit: " + text::SystemErrorText(rc));
  }
  // The program runs on by itself; only its exit status is collected, so no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::string DocumentOpener() {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kOpenerKey);
  if (key) {
    std::optional<std::string> program = key->ReadString(kOpenerValue);
    if (program && !program->empty()) return *program;
  }
  return "xdg-open";
}

namespace {

// Runs the opener and waits a moment for its verdict: an opener that fails (no program
// for the file type, a file it cannot read) ends at once with a message on its error
// output, which the user must see instead of the terminal. One still running after the
// wait has started the document; it runs on, its error output passed to ours.
void OpenWithVerdict(const std::string& program, const std::string& path) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) throw Error("Dokument " + path + " nelze otevřít");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> args{program, path};
  std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  if (rc != 0) {
    ::close(err[0]);
    throw Error("Program " + program + " nelze spustit: " + text::SystemErrorText(rc));
  }
  std::string said;
  int status = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool open = true;
  while (!ended && std::chrono::steady_clock::now() < until) {
    pollfd fd{err[0], POLLIN, 0};
    if (open && ::poll(&fd, 1, 50) > 0) {
      char buf[512];
      ssize_t n = ::read(err[0], buf, sizeof buf);
      if (n > 0 && said.size() < 2000) said.append(buf, static_cast<std::size_t>(n));
      if (n == 0) open = false;
    } else if (!open) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // The last words of an opener that just ended.
  while (ended && open && said.size() < 2000) {
    pollfd fd{err[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) break;
    char buf[512];
    ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  const bool failed = ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Whatever the opener started may keep writing to the pipe: it is passed on to our
  // error output (a closed pipe would end that program), and an opener still running
  // is reaped when it ends.
  std::thread([pid, ended, fd = err[0], early = failed ? std::string() : said] {
    if (!early.empty()) (void)!::write(STDERR_FILENO, early.data(), early.size());
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno != EINTR) break;
      if (n > 0) (void)!::write(STDERR_FILENO, buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    int st = 0;
    while (!ended && ::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  if (!failed) return;
  std::size_t eol = said.find('\n');
  std::string reason = said.substr(0, eol);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  if (reason.empty()) {
    reason = WIFEXITED(status) ? "program " + program + " skončil s kódem " +
                                     std::to_string(WEXITSTATUS(status))
                               : "program " + program + " byl ukončen";
  }
  throw Error("Dokument " + path + " nelze otevřít: " + reason);
}

}  // namespace

void DesktopShell::OpenDocument(const std::string& path) { OpenWithVerdict(DocumentOpener(), path); }

}  // namespace evidor::shell
