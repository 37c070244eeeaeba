#pragma once
// A real PostgreSQL server for tests: a fresh cluster in a temporary directory on a
// free port, started on first use and removed when the test program ends. The server
// refuses to run as root, so under root it runs as the unprivileged user "nobody".
// Tests that need it call Get(); when no server programs are installed it returns
// nullptr and says why (the test then skips with that reason).
//
// The server runs in a session of its own, so nothing that ends the test program ends
// it too. A watchdog therefore stops it and removes its directory: a shell that waits
// on a pipe only the test program holds open, and acts once the pipe closes, whether
// the program ended normally, aborted or was killed.
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace evidor::data::testing {

class PgTestServer {
 public:
  // The shared server of this test program; nullptr when it cannot run here.
  static PgTestServer* Get() {
    static std::unique_ptr<PgTestServer> server = Start();
    return server && server->running_ && Problem().empty() ? server.get() : nullptr;
  }
  // Why Get() gave nothing.
  static std::string& Problem() {
    static std::string reason;
    return reason;
  }
  // Only a machine without the server programs may skip the server's tests; a server
  // that is installed but does not start is a failure.
  static bool& BinariesMissing() {
    static bool missing = false;
    return missing;
  }

  ~PgTestServer() {
    // A child forked by a test leaves the server to the program that started it.
    if (::getpid() != owner_) return;
    if (watchdog_ > 0) {
      ::close(watchdog_pipe_);
      int status = 0;
      while (::waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    if (running_) Run({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A server of its own, not the shared one (for a test of the fixture itself); nullptr
  // with Problem() set when it cannot run.
  static std::unique_ptr<PgTestServer> StartOwn() {
    auto s = Start();
    return s && s->running_ && Problem().empty() ? std::move(s) : nullptr;
  }

  int Port() const { return port_; }
  // The server's temporary directory (its cluster, logs and socket).
  const std::string& Root() const { return root_; }
  // The folder of the server's programs (psql, createdb …).
  const std::string& BinDir() const { return bin_; }

  // libpq connection string of the server's database "evidor".
  std::string ConnInfo() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=evidor dbname=evidor";
  }
  // A connection string that reaches no server (a closed port).
  static std::string DeadConnInfo() {
    return "host=127.0.0.1 port=" + std::to_string(FreePort()) +
           " user=evidor dbname=evidor connect_timeout=2";
  }
  // Runs one statement through psql (test set-up outside the layer); true on success.
  bool Psql(const std::string& sql) const {
    return Run({bin_ + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                "-p", std::to_string(port_), "-U", "evidor", "-d", "evidor", "-c", sql},
               false) == 0;
  }

 private:
  static std::string FindBinaries() {
    if (const char* env = std::getenv("EVIDOR_PG_BINDIR")) return env;
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      if (std::filesystem::exists(e.path() / "bin" / "pg_ctl")) found.push_back(e.path() / "bin");
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return found.back().string();
  }

  static int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

  // Runs a program without a shell; as `run_as_` when set. Output goes to the log.
  int Run(const std::vector<std::string>& args, bool as_owner = true) const {
    std::vector<std::string> full;
    if (as_owner && !run_as_.empty()) {
      full = {"/usr/bin/setpriv", "--reuid=" + run_as_, "--regid=" + run_group_,
              "--clear-groups"};
    }
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string log = root_ + "/commands.log";
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::unique_ptr<PgTestServer> Start() {
    auto s = std::unique_ptr<PgTestServer>(new PgTestServer);
    s->bin_ = FindBinaries();
    if (s->bin_.empty()) {
      BinariesMissing() = true;
      Problem() = "PostgreSQL server programs (initdb, pg_ctl) are not installed; "
                  "scripts/install-deps installs them";
      return nullptr;
    }
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "evidor-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      Problem() = "no temporary directory for the test server";
      return nullptr;
    }
    s->root_ = tmpl;
    s->data_ = s->root_ + "/data";
    if (::geteuid() == 0) {
      passwd* pw = ::getpwnam("nobody");
      if (!pw) {
        Problem() = "running as root and no user \"nobody\" to run the test server as";
        return s;
      }
      s->run_as_ = std::to_string(pw->pw_uid);
      s->run_group_ = std::to_string(pw->pw_gid);
      if (::chown(s->root_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        Problem() = "the test server's directory cannot be given to \"nobody\"";
        return s;
      }
    }
    ::chmod(s->root_.c_str(), 0700);
    if (!s->StartWatchdog()) {
      Problem() = "the test server's watchdog did not start";
      return s;
    }
    s->port_ = FreePort();
    if (s->Run({s->bin_ + "/initdb", "-D", s->data_, "-U", "evidor", "--auth=trust", "-E",
                "UTF8", "--locale=C.UTF-8"}) != 0) {
      Problem() = "initdb failed (see " + s->root_ + "/commands.log)";
      return s;
    }
    std::string options = "-p " + std::to_string(s->port_) +
                          " -c listen_addresses=127.0.0.1 -c unix_socket_directories='" +
                          s->root_ + "' -c fsync=off -c max_connections=200";
    if (s->Run({s->bin_ + "/pg_ctl", "-D", s->data_, "-l", s->root_ + "/server.log", "-w",
                "-o", options, "start"}) != 0) {
      Problem() = "the test server did not start (see " + s->root_ + "/server.log)";
      return s;
    }
    s->running_ = true;
    if (s->Run({s->bin_ + "/createdb", "-h", "127.0.0.1", "-p", std::to_string(s->port_), "-U",
                "evidor", "evidor"},
               false) != 0 ||
        !s->Psql("select 1")) {
      Problem() = "the test server does not answer";
      return s;
    }
    return s;
  }

  // Starts the shell that stops the server and removes its directory once the write end
  // of its standard input closes. Only this process holds that end (close-on-exec keeps
  // it from the programs started later); the shell ignores the signals of a terminal or
  // a test runner ending the program, and its own session keeps it out of their group.
  bool StartWatchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {
        "/bin/sh", "-c",
        "trap '' HUP INT TERM PIPE; cat >/dev/null; root=$1; shift; \"$@\"; rm -rf \"$root\"",
        "evidor-pg-watchdog", root_};
    if (!run_as_.empty()) {
      args.insert(args.end(), {"/usr/bin/setpriv", "--reuid=" + run_as_,
                               "--regid=" + run_group_, "--clear-groups"});
    }
    args.insert(args.end(), {bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      return false;
    }
    watchdog_ = pid;
    watchdog_pipe_ = fds[1];
    return true;
  }

  PgTestServer() = default;
  std::string bin_, root_, data_, run_as_, run_group_;
  int port_ = 0;
  bool running_ = false;
  pid_t owner_ = ::getpid();
  pid_t watchdog_ = -1;
  int watchdog_pipe_ = -1;
};

}  // namespace evidor::data::testing

// Declares `var`, the shared test server; skips the test on a machine without the
// server programs and fails it when the server is there but does not run.
#define EVIDOR_NEED_PG_SERVER(var)                                                  \
  ::evidor::data::testing::PgTestServer* var =                                      \
      ::evidor::data::testing::PgTestServer::Get();                                  \
  if (!var) {                                                                        \
    if (::evidor::data::testing::PgTestServer::BinariesMissing())                   \
      GTEST_SKIP() << ::evidor::data::testing::PgTestServer::Problem();             \
    FAIL() << ::evidor::data::testing::PgTestServer::Problem();                     \
  }
