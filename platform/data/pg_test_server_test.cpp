// The test server does not outlive the program that started it, however that program
// ends: here it is killed with SIGKILL, so no destructor of its runs.
#include "platform/data/pg_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace evidor::data::testing {
namespace {

namespace fs = std::filesystem;

// Whether a process runs (a zombie left to a parent that does not reap it does not).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool Accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A child process that starts a server of its own, reports "PORT ROOT" (or why it has
// none) and waits to be killed.
struct ServerChild {
  pid_t pid = -1;
  std::string report;

  ServerChild() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      auto server = PgTestServer::StartOwn();
      std::string line = server ? std::to_string(server->Port()) + " " + server->Root()
                         : PgTestServer::BinariesMissing() ? "missing"
                                                           : "failed: " + PgTestServer::Problem();
      line += "\n";
      if (::write(out[1], line.data(), line.size()) < 0 || !server) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(out[1]);
    char buf[512];
    ssize_t n;
    while (report.find('\n') == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0)
      report.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
  }
  ~ServerChild() { Kill(); }
  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
};

TEST(PgTestServerTest, AKilledTestProgramLeavesNoServerBehind) {
  ServerChild child;
  ASSERT_GT(child.pid, 0);
  if (child.report == "missing\n") GTEST_SKIP() << "PostgreSQL server programs are not installed";
  int port = 0;
  std::string root;
  {
    std::istringstream in(child.report);
    in >> port >> root;
  }
  ASSERT_GT(port, 0) << child.report;
  std::ifstream pid_file(root + "/data/postmaster.pid");
  pid_t postmaster = 0;
  pid_file >> postmaster;
  ASSERT_GT(postmaster, 0);
  ASSERT_TRUE(Running(postmaster));
  ASSERT_TRUE(Accepts(port));

  child.Kill();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code ec;
  while ((Running(postmaster) || fs::exists(root, ec)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Running(postmaster)) << "the server of a killed test program still runs";
  EXPECT_FALSE(Accepts(port));
  EXPECT_FALSE(fs::exists(root, ec)) << root;
}

}  // namespace
}  // namespace evidor::data::testing
