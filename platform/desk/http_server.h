#pragma once
// The desk's HTTP server: one I/O thread on 127.0.0.1 that hands every request to one
// handler and lets it answer whenever it likes, from any thread. A request whose answer
// waits (a long poll, an event waiting for the program) costs a parked connection, not
// a thread. The networking library stays inside http_server.cpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace evidor::desk::http {

struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target before "?", still percent-encoded
  std::string query;   // after "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string body_file;  // where the body went when it was streamed into a file

  // A header's value ("" when absent); `name` in lower case.
  std::string Header(const std::string& name) const;
  // A parameter of the query, percent-decoded ("" when absent).
  std::string Query(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request waiting for its answer.
class Exchange {
 public:
  virtual ~Exchange() = default;
  // Sends the answer; callable from any thread, once (later calls are ignored).
  virtual void Respond(Response response) = 0;
  // Runs `dropped` on the I/O thread if the client goes away before the answer.
  virtual void OnDrop(std::function<void()> dropped) = 0;
};
using ExchangePtr = std::shared_ptr<Exchange>;

struct Hooks {
  // After the header, on the I/O thread: a file to stream the body into, or "" to keep
  // it in memory (up to 1 MiB; more is refused with 413).
  std::function<std::string(const Request&)> body_file;
  // Every complete request, on the I/O thread.
  std::function<void(Request, ExchangePtr)> handle;
};

class Server {
 public:
  // Binds 127.0.0.1:port (0: an ephemeral port) and starts the I/O thread; raises
  // evidor::Error when the port cannot be had.
  Server(int port, Hooks hooks);
  // Stops the I/O thread; pending answers are dropped. Whoever keeps an Exchange must
  // let it go before this.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const;
  // Runs a task on the I/O thread.
  void Post(std::function<void()> task);
  // Runs a task on the I/O thread after a delay.
  void After(std::chrono::milliseconds delay, std::function<void()> task);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Percent-decoding ("%" not followed by two hex digits stays as it is); "+" is kept.
std::string PercentDecode(const std::string& text);

}  // namespace evidor::desk::http
