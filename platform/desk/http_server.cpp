// The only translation unit that sees the networking library: its headers are slow to
// compile, so they stay here.
#include "platform/desk/http_server.h"

#include <utility>  // before asio, which uses it without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/error.h"

namespace evidor::desk::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint64_t kMemoryBodyLimit = 1U << 20;
constexpr std::uint64_t kFileBodyLimit = std::uint64_t{4} << 30;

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

struct Server::State {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  Hooks hooks;
  std::thread thread;
  int port = 0;

  void Accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::State* server)
      : socket_(std::move(socket)), server_(server) {}

  void Start() { ReadHeader(); }

  void Respond(Response response) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), r = std::move(response)]() mutable {
                 self->DoRespond(std::move(r));
               });
  }

  void OnDrop(std::function<void()> dropped) {
    on_drop_ = std::move(dropped);
    if (dropped_ && on_drop_) std::exchange(on_drop_, nullptr)();
  }

 private:
  void ReadHeader() {
    header_.emplace();
    header_->header_limit(64 * 1024);
    header_->body_limit(kFileBodyLimit);
    string_parser_.reset();
    file_parser_.reset();
    bhttp::async_read_header(
        socket_, buffer_, *header_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->OnHeader(ec);
        });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return Close();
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
    std::string file;
    if (server_->hooks.body_file) file = server_->hooks.body_file(request_);
    if (!file.empty()) {
      file_parser_.emplace(std::move(*header_));
      file_parser_->body_limit(kFileBodyLimit);
      beast::error_code open_error;
      file_parser_->get().body().open(file.c_str(), beast::file_mode::write, open_error);
      if (open_error) return Fail(500);
      request_.body_file = file;
      bhttp::async_read(socket_, buffer_, *file_parser_,
                        [self = shared_from_this()](beast::error_code e, std::size_t) {
                          self->OnBody(e);
                        });
    } else {
      string_parser_.emplace(std::move(*header_));
      string_parser_->body_limit(kMemoryBodyLimit);
      bhttp::async_read(socket_, buffer_, *string_parser_,
                        [self = shared_from_this()](beast::error_code e, std::size_t) {
                          self->OnBody(e);
                        });
    }
  }

  void OnBody(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return Fail(413);
    if (ec) return Close();
    if (string_parser_) {
      keep_alive_ = string_parser_->get().keep_alive();
      request_.body = std::move(string_parser_->get().body());
    } else {
      keep_alive_ = file_parser_->get().keep_alive();
      file_parser_->get().body().close();
    }
    responded_ = false;
    dropped_ = false;
    on_drop_ = nullptr;
    ++generation_;
    auto exchange = std::make_shared<ExchangeImpl>(shared_from_this());
    server_->hooks.handle(std::move(request_), exchange);
    if (!responded_) WatchDrop();
  }

  // A parked request: the client closing its end shows as the socket turning readable
  // with nothing to read.
  void WatchDrop() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this(),
                                                gen = generation_](beast::error_code ec) {
      if (ec || self->responded_ || gen != self->generation_) return;
      char byte;
      beast::error_code peek_error;
      std::size_t n = self->socket_.receive(asio::buffer(&byte, 1),
                                            tcp::socket::message_peek, peek_error);
      if (peek_error || n == 0) {
        self->dropped_ = true;
        if (self->on_drop_) std::exchange(self->on_drop_, nullptr)();
        self->Close();
      }
      // Anything else (more bytes from the client) is read after the answer.
    });
  }

  void DoRespond(Response r) {
    if (responded_ || dropped_) return;
    responded_ = true;
    beast::error_code ignored;
    socket_.cancel(ignored);
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(r.status));
    for (auto& [k, v] : r.headers) res->insert(k, v);
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive_);
    res->prepare_payload();
    bhttp::async_write(socket_, *res,
                       [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                         if (ec || !res->keep_alive()) return self->Close();
                         self->ReadHeader();
                       });
  }

  void Fail(int status) {
    keep_alive_ = false;
    responded_ = false;
    dropped_ = false;
    Response r;
    r.status = status;
    DoRespond(std::move(r));
  }

  void Close() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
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
  Server::State* server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::empty_body>> header_;
  std::optional<bhttp::request_parser<bhttp::string_body>> string_parser_;
  std::optional<bhttp::request_parser<bhttp::file_body>> file_parser_;
  Request request_;
  bool keep_alive_ = false;
  bool responded_ = false;
  bool dropped_ = false;
  std::uint64_t generation_ = 0;
  std::function<void()> on_drop_;
};

}  // namespace

void Server::State::Accept() {
  acceptor.async_accept([self = this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Session>(std::move(socket), self)->Start();
    }
    if (self->acceptor.is_open()) self->Accept();
  });
}

Server::Server(int port, Hooks hooks) : state_(std::make_unique<State>()) {
  state_->hooks = std::move(hooks);
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                         static_cast<unsigned short>(port));
  state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw Error("Pracovní plochu nelze spustit na portu " + std::to_string(port) + ": " +
                ec.message());
  }
  state_->port = state_->acceptor.local_endpoint().port();
  state_->Accept();
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

Server::~Server() {
  asio::post(state_->io, [s = state_.get()] {
    beast::error_code ignored;
    s->acceptor.close(ignored);
    s->io.stop();
  });
  if (state_->thread.joinable()) state_->thread.join();
}

int Server::port() const { return state_->port; }

void Server::Post(std::function<void()> task) { asio::post(state_->io, std::move(task)); }

void Server::After(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(state_->io, delay);
  timer->async_wait([timer, task = std::move(task)](beast::error_code ec) {
    if (!ec) task();
  });
}

}  // namespace evidor::desk::http
