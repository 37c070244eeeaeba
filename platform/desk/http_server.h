#pragma once
// The desk's HTTP server: one I/O thread on a loopback address that hands every request
// to one handler and lets it answer whenever it likes, from any thread. A request whose
// answer waits (a long poll, an event waiting for the program) costs a parked
// connection, not a thread. The networking library stays inside http_server.cpp.
//
// Whoever can reach the port cannot wear the server down: a request is authorised from
// its header before any byte of its body is read, bodies are capped, a header and an
// idle connection have their time limits, the number of connections is bounded (the
// oldest idle one makes room for a newcomer) and running out of file descriptors makes
// the server wait instead of spinning. Every answer forbids framing by another origin.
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

// A body sent while it is still being made, in chunks: the server asks for the next
// piece whenever the previous one is out.
class BodySource {
 public:
  virtual ~BodySource() = default;
  enum class Next {
    kPiece,  // `piece` holds the next bytes
    kEnd,    // the body is complete
    kWait,   // nothing yet: `wake` is called (from any thread, once) when there is
    kFail,   // the body cannot be completed: the connection is cut before its end
  };
  // On the I/O thread.
  virtual Next Pull(std::string& piece, std::function<void()> wake) = 0;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body comes from here (chunked) and `body` is not used.
  std::shared_ptr<BodySource> source;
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
  // After the header, on the I/O thread, before any byte of the body is read: false
  // answers 403 and closes the connection without reading the body. Absent: all pass.
  std::function<bool(const Request&)> authorize;
  // After the header of an authorised request, on the I/O thread: a file to stream the
  // body into, or "" to keep it in memory (bodies past their limit get 413).
  std::function<std::string(const Request&)> body_file;
  // Every complete request, on the I/O thread.
  std::function<void(Request, ExchangePtr)> handle;
};

struct Limits {
  std::uint64_t memory_body = std::uint64_t{1} << 20;
  std::uint64_t file_body = std::uint64_t{4} << 30;  // an upload streamed to disk
  std::size_t connections = 256;
  // A connection that sends nothing for this long is closed.
  std::chrono::milliseconds idle{30000};
  // A request's header must be complete this long after its first byte.
  std::chrono::milliseconds header{10000};
  // A body, or an answer being written, that makes no progress for this long.
  std::chrono::milliseconds stall{30000};
};

class Server {
 public:
  // Binds address:port (port 0: an ephemeral one; address a numeric loopback address)
  // and starts the I/O thread; raises evidor::Error when that cannot be had.
  Server(const std::string& address, int port, Hooks hooks, Limits limits = {});
  // Stops the I/O thread; pending answers are dropped. Whoever keeps an Exchange must
  // let it go before this.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const;
  // Open connections; for tests.
  std::size_t Connections();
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
