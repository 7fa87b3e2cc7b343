#include "board/server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <optional>

namespace slop::board {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct Server::Listener {
  explicit Listener(net::io_context& io) : acceptor(io), retry(io) {}
  tcp::acceptor acceptor;
  net::steady_timer retry;
};

namespace {

constexpr char kSecurity[] =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// True when an If-None-Match list names this entity tag (or is "*").
bool Matches(beast::string_view header, const std::string& etag) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(',', at);
    if (end == beast::string_view::npos) end = header.size();
    beast::string_view item = header.substr(at, end - at);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.size() > 2 && item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    at = end + 1;
  }
  return false;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Server& server)
      : stream_(std::move(socket)),
        idle_(stream_.get_executor()),
        buffer_(server.limits().bufferBytes),
        limits_(server.limits()),
        counts_(server.sharedCounts()),
        pages_(server.pages()) {
    ++counts_->open;
  }
  ~Session() { --counts_->open; }

  // The first request's head has the deadline from the moment of connecting.
  void Start() { ReadHead(); }

 private:
  void AwaitNext() {
    if (buffer_.size() > 0) return ReadHead();  // a pipelined request is already here
    auto self = shared_from_this();
    idle_.expires_after(limits_.idle);
    idle_.async_wait([self](error_code ec) {
      if (ec) return;
      ++self->counts_->timedOut;
      error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    stream_.socket().async_wait(tcp::socket::wait_read, [self](error_code ec) {
      self->idle_.cancel();
      if (ec) return self->Close();
      self->ReadHead();
    });
  }

  void ReadHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(0);
    stream_.expires_after(limits_.headDeadline);
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    stream_.expires_never();
    if (!ec) return Respond(parser_->get());
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted)
      return Close();
    if (ec == beast::error::timeout) {
      // The slow head is dropped; the stream has closed the socket already.
      ++counts_->timedOut;
      return;
    }
    ++counts_->refused;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return Refuse(http::status::request_header_fields_too_large, "Request header too large\n");
    if (ec == http::error::body_limit || ec == http::error::unexpected_body)
      return Refuse(http::status::payload_too_large, "This board takes no request bodies\n");
    return Refuse(http::status::bad_request, "Bad request\n");
  }

  void Respond(const http::request<http::empty_body>& req) {
    ++counts_->requests;
    const bool head = req.method() == http::verb::head;
    if (req.method() != http::verb::get && !head) {
      ++counts_->refused;
      auto res = Plain(http::status::method_not_allowed, "Only GET and HEAD\n", req.version(), false);
      res->set(http::field::allow, "GET, HEAD");
      return Send(res, false);
    }
    beast::string_view target = req.target();
    const auto query = target.find('?');
    if (query != beast::string_view::npos) target = target.substr(0, query);
    const auto pages = pages_.Get();
    const Document* doc = pages ? pages->Find(std::string_view(target.data(), target.size())) : nullptr;
    if (!doc) {
      ++counts_->refused;
      return Send(Plain(http::status::not_found, "Not found\n", req.version(), req.keep_alive()), req.keep_alive());
    }
    // The body is the published page itself, kept alive until it is sent: no copy per
    // answer.
    auto res = std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, req.version());
    res->set(http::field::etag, doc->etag);
    res->set(http::field::cache_control, "no-cache");
    Common(*res);
    const auto inm = req.find(http::field::if_none_match);
    if (inm != req.end() && Matches(inm->value(), doc->etag)) {
      ++counts_->notModified;
      res->result(http::status::not_modified);
    } else {
      res->set(http::field::content_type, doc->type);
      if (head)
        res->content_length(doc->body.size());
      else
        res->body() = {doc->body.data(), doc->body.size()};
    }
    res->keep_alive(req.keep_alive());
    if (!head && res->result() == http::status::ok) res->prepare_payload();
    Send(res, req.keep_alive(), pages);
  }

  template <class Body>
  static void Common(http::response<Body>& res) {
    res.set(http::field::server, "slopster-board");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", kSecurity);
    res.set("Referrer-Policy", "no-referrer");
  }

  std::shared_ptr<http::response<http::string_body>> Plain(http::status s, const char* text, unsigned version, bool keep) {
    auto res = std::make_shared<http::response<http::string_body>>(s, version ? version : 11);
    Common(*res);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = text;
    res->keep_alive(keep);
    res->prepare_payload();
    return res;
  }

  void Refuse(http::status s, const char* text) { Send(Plain(s, text, 11, false), false); }

  template <class Body>
  void Send(std::shared_ptr<http::response<Body>> res, bool keep, std::shared_ptr<const Pages> hold = {}) {
    auto self = shared_from_this();
    stream_.expires_after(limits_.write);
    http::async_write(stream_, *res, [self, res, keep, hold](error_code ec, std::size_t) {
      self->stream_.expires_never();
      if (ec || !keep) return self->Close();
      self->AwaitNext();
    });
  }

  void Close() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  net::steady_timer idle_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  const ServerLimits limits_;
  const std::shared_ptr<ServerCounts> counts_;
  const PageStore& pages_;  // lives as long as the event loop
};

}  // namespace

Server::Server(net::io_context& io, PageStore& pages, ServerLimits limits) : io_(io), pages_(pages), limits_(limits) {}

std::string Server::Listen(const tcp::endpoint& at) {
  auto l = std::make_shared<Listener>(io_);
  error_code ec;
  l->acceptor.open(at.protocol(), ec);
  if (!ec) l->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) l->acceptor.bind(at, ec);
  if (!ec) l->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return ec.message();
  listeners_.push_back(l);
  return {};
}

std::vector<tcp::endpoint> Server::Endpoints() const {
  std::vector<tcp::endpoint> v;
  for (const auto& l : listeners_) {
    error_code ec;
    const auto e = l->acceptor.local_endpoint(ec);
    if (!ec) v.push_back(e);
  }
  return v;
}

void Server::Start() {
  for (const auto& l : listeners_) Accept(l);
}

void Server::Stop() {
  for (const auto& l : listeners_) {
    error_code ignored;
    l->acceptor.close(ignored);
    l->retry.cancel();
  }
}

void Server::Accept(const std::shared_ptr<Listener>& l) {
  l->acceptor.async_accept([this, l](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, say: wait a little rather than spin on the error.
      l->retry.expires_after(std::chrono::milliseconds(100));
      l->retry.async_wait([this, l](error_code e) {
        if (!e) Accept(l);
      });
      return;
    }
    if (counts_->open.load() >= limits_.connections) {
      error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept(l);
  });
}

}  // namespace slop::board
