#pragma once
// The system calls of the desk's tests: the sockets of their plain HTTP client
// (raw_http_client.h) and FIFOs. The Windows build takes
// platform/win32/test_headers/platform/desk/test_system_calls.h instead.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace evidor::desk::raw_http {

// A connection to 127.0.0.1:port whose reads give up after `timeout_s`; -1 on failure.
inline int Connect(int port, int timeout_s = 5) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Bytes sent (no signal when the peer has gone), or <= 0.
inline long Send(int fd, const char* data, std::size_t size) {
  return ::send(fd, data, size, MSG_NOSIGNAL);
}

// Bytes received, 0 at the end, < 0 on an error or the read timeout.
inline long Receive(int fd, char* buffer, std::size_t size) {
  return ::recv(fd, buffer, size, 0);
}

// The client sends no more; the answer can still be read.
inline void ShutdownWrite(int fd) { ::shutdown(fd, SHUT_WR); }

inline void Close(int fd) { ::close(fd); }

}  // namespace evidor::desk::raw_http

namespace evidor::desk {

inline constexpr bool kSystemHasFifos = true;

// A FIFO at `path`, which blocks whoever opens it for reading; false when none was made.
inline bool MakeFifo(const std::filesystem::path& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

}  // namespace evidor::desk
