// The desk's HTTP server where the system limits a process's open files: it keeps
// answering with many idle connections open and waits, instead of spinning, when no
// descriptor is left. POSIX only: Windows sets no such limit on a process's sockets.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/http_server.h"
#include "platform/desk/raw_http_client.h"
#include "platform/desk/server_test_fixture.h"

namespace evidor::desk::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using raw_http::Connect;
using raw_http::SendAll;
using server_test::ServerTest;
using server_test::Status;

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Raises the soft limit of open files to `want` (as far as the hard limit allows).
rlim_t RaiseFileLimit(rlim_t want) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  rlim_t before = lim.rlim_cur;
  if (lim.rlim_cur < want) {
    lim.rlim_cur = std::min(want, lim.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  return before;
}

void SetFileLimit(rlim_t soft) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = soft;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

TEST_F(ServerTest, AnAuthorisedRequestIsAnsweredWhile1500IdleConnectionsAreOpen) {
  // Clients and server share this process: 2,048 descriptors do not hold 1,500 of
  // each, so the server must make room rather than accept everything.
  rlim_t before = RaiseFileLimit(0);
  SetFileLimit(2048);
  Start();
  std::vector<int> idle;
  for (int i = 0; i < 1500; ++i) {
    int fd = Connect(server_->port());
    if (fd < 0) break;
    // A third of them stuck in the middle of a header.
    if (i % 3 == 0) SendAll(fd, "GET / HTTP/1.1\r\nHost:");
    idle.push_back(fd);
  }
  ASSERT_EQ(idle.size(), 1500U);
  Clock::time_point start = Clock::now();
  std::string answer = Ask(Get(true));
  auto took = Clock::now() - start;
  EXPECT_EQ(Status(answer), 200);
  EXPECT_LT(took, 2s);
  EXPECT_LE(server_->Connections(), Limits{}.connections);
  for (int fd : idle) raw_http::Close(fd);
  server_.reset();
  SetFileLimit(before);
}

TEST_F(ServerTest, OutOfFileDescriptorsTheServerWaitsInsteadOfSpinningAndRecovers) {
  Start({.connections = 100000});
  // Connections from a child process: the parent's descriptors run out on accepting.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    for (int i = 0; i < 200; ++i) Connect(server_->port());
    char c = 'x';
    (void)::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Room for a few dozen more descriptors only.
  int probe = ::dup(0);
  rlim_t before = RaiseFileLimit(0);
  SetFileLimit(static_cast<rlim_t>(probe) + 40);
  ::close(probe);
  std::this_thread::sleep_for(300ms);
  double cpu = CpuSeconds();
  std::this_thread::sleep_for(1s);
  double used = CpuSeconds() - cpu;
  SetFileLimit(before);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // A spinning accept loop burns the whole second.
  EXPECT_LT(used, 0.3);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Status(Ask(Get(true))), 200);
}

}  // namespace
}  // namespace evidor::desk::http
