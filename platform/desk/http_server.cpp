// The only translation unit that sees the networking library: its headers are slow to
// compile, so they stay here.
#include "platform/desk/http_server.h"

#include <utility>  // before asio, which uses it without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "platform/error.h"

namespace evidor::desk::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused client may go on sending before the connection is cut: long
// enough for the refusal to arrive whole rather than be lost to a reset.
constexpr std::chrono::milliseconds kLinger{2000};
// What a client may send ahead while its request waits for the answer.
constexpr std::size_t kAheadLimit = 64 * 1024;
// The wait before accepting again once the process is out of file descriptors.
constexpr std::chrono::milliseconds kAcceptBackoff{100};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigit(text[i + 1]);
      int lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Request::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return "";
}

std::string Request::Query(const std::string& name) const {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(pos, end - pos);
    std::size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    if (key == name) return eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return "";
}

class Session;

struct Server::State {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer backoff{io};
  Hooks hooks;
  Limits limits;
  std::thread thread;
  int port = 0;
  // Every connection, touched on the I/O thread only.
  std::vector<std::weak_ptr<Session>> sessions;

  void Accept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  std::size_t Open();
  bool DropOldestIdle();
};

namespace {

bool IsHttpError(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category();
}

}  // namespace

class Session : public std::enable_shared_from_this<Session> {
 public:
  // What the connection is doing: waiting for a request (droppable when room is needed),
  // busy with an authorised one, or closing after a refusal (droppable as well).
  enum class Phase { kIdle, kBusy, kClosing, kClosed };

  Session(tcp::socket socket, Server::State* server)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {}

  void Start() { WaitRequest(); }

  bool Droppable() const { return phase_ == Phase::kIdle || phase_ == Phase::kClosing; }
  bool Open() const { return phase_ != Phase::kClosed; }
  Clock::time_point since() const { return since_; }

  void Respond(Response response) {
    answer_posted_ = true;
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), r = std::move(response)]() mutable {
                 self->DoRespond(std::move(r));
               });
  }

  void OnDrop(std::function<void()> dropped) {
    on_drop_ = std::move(dropped);
    if (dropped_ && on_drop_) std::exchange(on_drop_, nullptr)();
  }

  void Close() {
    if (phase_ == Phase::kClosed) return;
    phase_ = Phase::kClosed;
    Disarm();
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  // Closes the connection when `limit` passes before Disarm.
  void Arm(std::chrono::milliseconds limit) {
    ++timer_serial_;
    timer_.expires_after(limit);
    timer_.async_wait([self = shared_from_this(), serial = timer_serial_](beast::error_code ec) {
      if (!ec && serial == self->timer_serial_) self->Close();
    });
  }

  void Disarm() {
    ++timer_serial_;
    timer_.cancel();
  }

  // Between requests: nothing read yet. Bytes already buffered start the next header.
  void WaitRequest() {
    phase_ = Phase::kIdle;
    since_ = Clock::now();
    if (buffer_.size() > 0) return ReadHeader();
    Arm(server_->limits.idle);
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->phase_ == Phase::kClosed) return;
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    Arm(server_->limits.header);
    header_.emplace();
    header_->header_limit(16 * 1024);
    header_->body_limit(server_->limits.file_body);
    string_parser_.reset();
    file_parser_.reset();
    bhttp::async_read_header(
        socket_, buffer_, *header_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->OnHeader(ec);
        });
  }

  void OnHeader(beast::error_code ec) {
    Disarm();
    if (phase_ == Phase::kClosed) return;
    if (ec == bhttp::error::end_of_stream) return Close();
    if (ec == bhttp::error::header_limit) return Fail(431);
    if (ec && IsHttpError(ec)) return Fail(400);
    if (ec) return Close();
    phase_ = Phase::kBusy;
    const auto& h = header_->get();
    request_ = Request{};
    request_.method = std::string(h.method_string());
    request_.target = std::string(h.target());
    std::size_t q = request_.target.find('?');
    request_.path = request_.target.substr(0, q);
    if (q != std::string::npos) request_.query = request_.target.substr(q + 1);
    for (const auto& field : h) {
      request_.headers.emplace_back(Lower(std::string(field.name_string())),
                                    std::string(field.value()));
    }
    // Nobody makes the server read a body before showing who they are.
    if (server_->hooks.authorize && !server_->hooks.authorize(request_)) return Fail(403);
    std::string file;
    if (server_->hooks.body_file) file = server_->hooks.body_file(request_);
    // The parser checked a declared length against the limit of the header's parser
    // already; the cap of the body's kind is checked here (chunks as they come).
    std::uint64_t cap = file.empty() ? server_->limits.memory_body : server_->limits.file_body;
    if (auto length = header_->content_length(); length && *length > cap) return Fail(413);
    if (!file.empty()) {
      file_parser_.emplace(std::move(*header_));
      file_parser_->body_limit(server_->limits.file_body);
      beast::error_code open_error;
      file_parser_->get().body().open(file.c_str(), beast::file_mode::write, open_error);
      if (open_error) return Fail(500);
      request_.body_file = file;
      if (file_parser_->is_done()) return OnBody();
    } else {
      string_parser_.emplace(std::move(*header_));
      string_parser_->body_limit(server_->limits.memory_body);
      if (string_parser_->is_done()) return OnBody();
    }
    ReadBody();
  }

  // The body a piece at a time, so that only a stalled one runs out of time.
  void ReadBody() {
    Arm(server_->limits.stall);
    auto next = [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnBodyPart(ec);
    };
    if (string_parser_) {
      bhttp::async_read_some(socket_, buffer_, *string_parser_, std::move(next));
    } else {
      bhttp::async_read_some(socket_, buffer_, *file_parser_, std::move(next));
    }
  }

  void OnBodyPart(beast::error_code ec) {
    Disarm();
    if (phase_ == Phase::kClosed) return;
    if (ec == bhttp::error::body_limit) return Fail(413);
    if (ec && IsHttpError(ec) && ec != bhttp::error::partial_message) return Fail(400);
    if (ec) return Close();
    bool done = string_parser_ ? string_parser_->is_done() : file_parser_->is_done();
    if (!done) return ReadBody();
    OnBody();
  }

  void OnBody() {
    if (string_parser_) {
      keep_alive_ = string_parser_->get().keep_alive();
      request_.body = std::move(string_parser_->get().body());
    } else {
      keep_alive_ = file_parser_->get().keep_alive();
      file_parser_->get().body().close();
    }
    responded_ = false;
    answer_posted_ = false;
    dropped_ = false;
    on_drop_ = nullptr;
    ++generation_;
    auto exchange = std::make_shared<ExchangeImpl>(shared_from_this());
    server_->hooks.handle(std::move(request_), exchange);
    if (!answer_posted_ && phase_ != Phase::kClosed) WatchDrop();
  }

  // A parked request: the client closing its end shows as the socket turning readable
  // with nothing to read. Bytes sent ahead (the next request) are kept for after the
  // answer, so that they do not hide the end of the stream behind them.
  void WatchDrop() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this(),
                                                gen = generation_](beast::error_code ec) {
      // A client that only closed its sending side is still waiting for an answer
      // already on its way.
      if (ec || self->answer_posted_ || gen != self->generation_ ||
          self->phase_ == Phase::kClosed) {
        return;
      }
      beast::error_code read_error;
      std::size_t ahead = self->socket_.available(read_error);
      if (!read_error && ahead > 0) {
        // More than a header's worth ahead waits for the answer unread.
        if (self->buffer_.size() >= kAheadLimit) return;
        std::size_t n = self->socket_.read_some(
            self->buffer_.prepare(std::min<std::size_t>(ahead, 4096)), read_error);
        if (!read_error) {
          self->buffer_.commit(n);
          return self->WatchDrop();
        }
      }
      self->dropped_ = true;
      if (self->on_drop_) std::exchange(self->on_drop_, nullptr)();
      self->Close();
    });
  }

  void DoRespond(Response r) {
    if (responded_ || dropped_ || phase_ == Phase::kClosed) return;
    responded_ = true;
    beast::error_code ignored;
    socket_.cancel(ignored);
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(r.status));
    for (auto& [k, v] : r.headers) res->insert(k, v);
    // No page of another origin may frame any answer of the desk.
    res->insert("Content-Security-Policy", "frame-ancestors 'self'");
    res->insert("X-Frame-Options", "SAMEORIGIN");
    if (r.source) return RespondStream(*res, std::move(r.source));
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive_);
    res->prepare_payload();
    Arm(server_->limits.stall);
    bhttp::async_write(socket_, *res,
                       [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                         self->Disarm();
                         if (self->phase_ == Phase::kClosed) return;
                         if (ec) return self->Close();
                         if (self->refused_) return self->Linger();
                         if (!res->keep_alive()) return self->Close();
                         self->WaitRequest();
                       });
  }

  // The header, then every piece the source gives as a chunk as soon as it has it.
  void RespondStream(const bhttp::response<bhttp::string_body>& head,
                     std::shared_ptr<BodySource> source) {
    auto res = std::make_shared<bhttp::response<bhttp::empty_body>>();
    res->version(11);
    res->result(head.result());
    for (const auto& field : head) res->insert(field.name_string(), field.value());
    res->keep_alive(keep_alive_);
    res->chunked(true);
    auto sr = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*res);
    Arm(server_->limits.stall);
    bhttp::async_write_header(
        socket_, *sr,
        [self = shared_from_this(), res, sr, source](beast::error_code ec, std::size_t) {
          self->Disarm();
          if (self->phase_ == Phase::kClosed) return;
          if (ec) return self->Close();
          self->PumpStream(std::move(source));
        });
  }

  void PumpStream(std::shared_ptr<BodySource> source) {
    if (phase_ == Phase::kClosed) return;
    auto piece = std::make_shared<std::string>();
    auto wake = [self = shared_from_this(), source] {
      asio::post(self->socket_.get_executor(), [self, source] { self->PumpStream(source); });
    };
    switch (source->Pull(*piece, wake)) {
      case BodySource::Next::kWait:
        // The source is making its next piece; the client may go away meanwhile.
        return;
      case BodySource::Next::kFail:
        return Close();
      case BodySource::Next::kPiece: {
        if (piece->empty()) return PumpStream(std::move(source));
        Arm(server_->limits.stall);
        auto chunk = std::make_shared<bhttp::chunk_body<asio::const_buffer>>(
            bhttp::make_chunk(asio::const_buffer(piece->data(), piece->size())));
        asio::async_write(socket_, *chunk,
                          [self = shared_from_this(), source, piece, chunk](beast::error_code ec,
                                                                           std::size_t) {
                            self->Disarm();
                            if (self->phase_ == Phase::kClosed) return;
                            if (ec) return self->Close();
                            self->PumpStream(source);
                          });
        return;
      }
      case BodySource::Next::kEnd: {
        Arm(server_->limits.stall);
        auto last = std::make_shared<bhttp::chunk_last<bhttp::chunk_crlf>>(bhttp::make_chunk_last());
        bool keep = keep_alive_;
        asio::async_write(socket_, *last,
                          [self = shared_from_this(), last, keep](beast::error_code ec, std::size_t) {
                            self->Disarm();
                            if (self->phase_ == Phase::kClosed) return;
                            if (ec || !keep) return self->Close();
                            self->WaitRequest();
                          });
        return;
      }
    }
  }

  // An answer that ends the connection (a refusal or a bad request): the rest of what
  // the client sends is never looked at.
  void Fail(int status) {
    keep_alive_ = false;
    responded_ = false;
    dropped_ = false;
    refused_ = true;
    Response r;
    r.status = status;
    DoRespond(std::move(r));
  }

  // After a refusal: the answer is out and the sending side closed; whatever the client
  // still sends is read into a small scrap buffer and dropped until it stops or kLinger
  // passes, so that the refusal is not destroyed by a reset.
  void Linger() {
    phase_ = Phase::kClosing;
    since_ = Clock::now();
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Arm(kLinger);
    Discard();
  }

  void Discard() {
    socket_.async_read_some(asio::buffer(scrap_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (self->phase_ == Phase::kClosed) return;
                              if (ec) return self->Close();
                              self->Discard();
                            });
  }

  class ExchangeImpl : public Exchange {
   public:
    explicit ExchangeImpl(std::shared_ptr<Session> s) : session_(std::move(s)) {}
    void Respond(Response response) override {
      if (done_.exchange(true)) return;
      session_->Respond(std::move(response));
    }
    void OnDrop(std::function<void()> dropped) override {
      session_->OnDrop(std::move(dropped));
    }

   private:
    std::shared_ptr<Session> session_;
    std::atomic<bool> done_{false};
  };

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::uint64_t timer_serial_ = 0;
  Server::State* server_;
  beast::flat_buffer buffer_;
  std::array<char, 4096> scrap_{};
  std::optional<bhttp::request_parser<bhttp::empty_body>> header_;
  std::optional<bhttp::request_parser<bhttp::string_body>> string_parser_;
  std::optional<bhttp::request_parser<bhttp::file_body>> file_parser_;
  Request request_;
  Phase phase_ = Phase::kIdle;
  Clock::time_point since_ = Clock::now();
  bool keep_alive_ = false;
  bool responded_ = false;
  std::atomic<bool> answer_posted_{false};  // Respond was called, from any thread
  bool dropped_ = false;
  bool refused_ = false;
  std::uint64_t generation_ = 0;
  std::function<void()> on_drop_;
};

std::size_t Server::State::Open() {
  std::erase_if(sessions, [](const std::weak_ptr<Session>& w) {
    auto s = w.lock();
    return !s || !s->Open();
  });
  return sessions.size();
}

bool Server::State::DropOldestIdle() {
  std::shared_ptr<Session> oldest;
  for (const auto& w : sessions) {
    auto s = w.lock();
    if (s && s->Open() && s->Droppable() && (!oldest || s->since() < oldest->since())) {
      oldest = s;
    }
  }
  if (!oldest) return false;
  oldest->Close();
  return true;
}

void Server::State::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    OnAccept(ec, std::move(socket));
  });
}

void Server::State::OnAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
  if (ec == asio::error::connection_aborted) return Accept();
  if (ec) {
    // Out of descriptors (or memory): give one back if an idle connection holds it, and
    // try again a little later rather than at once and for ever.
    DropOldestIdle();
    backoff.expires_after(kAcceptBackoff);
    backoff.async_wait([this](beast::error_code e) {
      if (!e) Accept();
    });
    return;
  }
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (Open() >= limits.connections && !DropOldestIdle()) {
    // Every connection is busy with an authorised request: the newcomer waits its turn
    // elsewhere.
    socket.close(ignored);
  } else {
    auto session = std::make_shared<Session>(std::move(socket), this);
    sessions.push_back(session);
    session->Start();
  }
  Accept();
}

Server::Server(const std::string& address, int port, Hooks hooks, Limits limits)
    : state_(std::make_unique<State>()) {
  state_->hooks = std::move(hooks);
  state_->limits = limits;
  beast::error_code ec;
  asio::ip::address ip = asio::ip::make_address(address, ec);
  if (!ec) {
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    state_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) state_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) state_->acceptor.bind(endpoint, ec);
    if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    throw Error("Pracovní plochu nelze spustit na adrese " + address + ":" +
                std::to_string(port) + ": " + ec.message());
  }
  state_->port = state_->acceptor.local_endpoint().port();
  state_->Accept();
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

Server::~Server() {
  asio::post(state_->io, [s = state_.get()] {
    beast::error_code ignored;
    s->acceptor.close(ignored);
    s->backoff.cancel();
    s->io.stop();
  });
  if (state_->thread.joinable()) state_->thread.join();
}

int Server::port() const { return state_->port; }

std::size_t Server::Connections() {
  std::promise<std::size_t> count;
  auto result = count.get_future();
  asio::post(state_->io, [&] { count.set_value(state_->Open()); });
  return result.get();
}

void Server::Post(std::function<void()> task) { asio::post(state_->io, std::move(task)); }

void Server::After(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(state_->io, delay);
  timer->async_wait([timer, task = std::move(task)](beast::error_code ec) {
    if (!ec) task();
  });
}

}  // namespace evidor::desk::http
