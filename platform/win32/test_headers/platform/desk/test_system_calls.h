#pragma once
// The Windows form of the system calls of the desk's tests
// (platform/desk/test_system_calls.h): Winsock, started once per program; no FIFOs.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace evidor::desk::raw_http {

inline bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A connection to 127.0.0.1:port whose reads give up after `timeout_s`; -1 on failure.
inline int Connect(int port, int timeout_s = 5) {
  if (!StartWinsock()) return -1;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  DWORD ms = static_cast<DWORD>(timeout_s) * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return -1;
  }
  // A 32-bit program's socket handles fit an int.
  return static_cast<int>(s);
}

inline long Send(int fd, const char* data, std::size_t size) {
  return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
}

inline long Receive(int fd, char* buffer, std::size_t size) {
  return ::recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
}

inline void ShutdownWrite(int fd) { ::shutdown(static_cast<SOCKET>(fd), SD_SEND); }

inline void Close(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }

}  // namespace evidor::desk::raw_http

namespace evidor::desk {

inline constexpr bool kSystemHasFifos = false;

// Windows has no FIFOs in its file system.
inline bool MakeFifo(const std::filesystem::path&) { return false; }

}  // namespace evidor::desk
