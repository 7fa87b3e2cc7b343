#include "board/server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <map>
#include <optional>
#include <unordered_map>

#include "board/live.h"

namespace slop::board {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

struct Server::Listener {
  explicit Listener(net::io_context& io) : acceptor(io), retry(io) {}
  tcp::acceptor acceptor;
  net::steady_timer retry;
};

namespace {

// The page and its script come from this server only; the script fetches its own page
// and listens on /events here; the pages' styles are inline.
constexpr char kSecurity[] =
    "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when an Accept-Encoding list takes gzip: "gzip", "x-gzip" or "*", with no q=0.
bool TakesGzip(beast::string_view header) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(',', at);
    if (end == beast::string_view::npos) end = header.size();
    std::string item;
    for (char c : header.substr(at, end - at))
      if (c != ' ' && c != '\t') item += Lower(c);
    at = end + 1;
    const auto semi = item.find(';');
    const std::string coding = item.substr(0, semi);
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
    if (semi == std::string::npos) return true;
    const auto q = item.find("q=", semi);
    if (q == std::string::npos) return true;
    // q=0, q=0.0, q=0.000 refuse it; anything else takes it.
    const std::string value = item.substr(q + 2);
    if (value.find_first_not_of("0.") != std::string::npos || value.empty()) return true;
  }
  return false;
}

std::string AddressOf(const tcp::socket& socket) {
  error_code ec;
  auto a = socket.remote_endpoint(ec).address();
  if (ec) return "?";
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

class Session;

}  // namespace

// Every open connection, what it is doing and since when, and how many each address
// holds; the choice of whom to close when a new client needs room; the /events
// streams' announcements and heartbeats. Used on the event loop's thread only.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
 public:
  enum class Use { Waiting, Busy, Stream };

  ConnectionTable(net::io_context& io, PageStore& pages, const ServerLimits& limits,
                  std::shared_ptr<ServerCounts> counts)
      : pages_(pages), limits_(limits), counts_(std::move(counts)), beat_(io) {}

  const ServerLimits& limits() const { return limits_; }
  const std::shared_ptr<ServerCounts>& counts() const { return counts_; }
  const PageStore& pages() const { return pages_; }

  // Room for one more connection from `address`: closes the one idle longest when the
  // address's share or the table is full. False when nothing could give way.
  bool MakeRoom(const std::string& address);
  std::uint64_t Add(const std::shared_ptr<Session>& s, const std::string& address);
  void Remove(std::uint64_t id);
  void Mark(std::uint64_t id, Use use);

  // Tells every stream of the build now published (once per build).
  void Announce();
  void StartBeats();
  void StopBeats() { beat_.cancel(); }
  // The message a new stream starts with: a change when it missed one (its last event
  // id is an older build), else a heartbeat.
  std::string Greeting(beast::string_view lastId) const;

 private:
  struct Entry {
    std::weak_ptr<Session> session;
    std::string address;
    Use use = Use::Waiting;
    Clock::time_point since{};
  };
  // The connection idle longest among `address`'s (all when ""), else its oldest
  // stream; end() when none can give way.
  std::map<std::uint64_t, Entry>::iterator Victim(const std::string& address);
  void Evict(std::map<std::uint64_t, Entry>::iterator it);
  void Beat();

  PageStore& pages_;
  const ServerLimits limits_;
  const std::shared_ptr<ServerCounts> counts_;
  std::map<std::uint64_t, Entry> entries_;  // by id: the oldest connection first
  std::unordered_map<std::string, std::size_t> perAddress_;
  std::uint64_t nextId_ = 1;
  std::uint64_t announced_ = 0;
  net::steady_timer beat_;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<ConnectionTable> table)
      : stream_(std::move(socket)),
        idle_(stream_.get_executor()),
        buffer_(table->limits().bufferBytes),
        limits_(table->limits()),
        counts_(table->counts()),
        pages_(table->pages()),
        table_(std::move(table)) {}
  ~Session() {
    if (streaming_) --counts_->streams;
    table_->Remove(id_);
  }

  void Start(std::uint64_t id) {
    id_ = id;
    ReadHead();  // the first request's head has the deadline from the moment of connecting
  }

  // Closed to make room for another client.
  void Evict() { Close(); }

  // A message for the /events stream; a heartbeat is dropped while a write is under
  // way, a change waits for it (and replaces one waiting already: the newest build is
  // all a page needs to hear of).
  void Push(std::string message, bool change) {
    if (!streaming_ || closed_) return;
    if (writing_) {
      if (change) waiting_ = std::move(message);
      return;
    }
    Write(std::move(message));
  }

 private:
  void AwaitNext() {
    if (buffer_.size() > 0) return ReadHead();  // a pipelined request is already here
    table_->Mark(id_, ConnectionTable::Use::Waiting);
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
    table_->Mark(id_, ConnectionTable::Use::Waiting);
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(0);
    stream_.expires_after(limits_.headDeadline);
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    stream_.expires_never();
    if (closed_) return;
    table_->Mark(id_, ConnectionTable::Use::Busy);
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
    beast::string_view target = req.target(), query;
    if (const auto q = target.find('?'); q != beast::string_view::npos) {
      query = target.substr(q + 1);
      target = target.substr(0, q);
    }
    if (target == kEventsPath) return StartStream(req, head);
    std::shared_ptr<const Pages> pages = pages_.Get();
    const Document* doc = nullptr;
    if (pages && target == kSearchPath) {
      // The one answer made per request, from the published view: held with the
      // response like a published page.
      auto found = std::make_shared<Pages>();
      found->html = pages->Search(std::string_view(query.data(), query.size()));
      doc = &found->html;
      pages = std::move(found);
    } else if (pages) {
      doc = pages->Find(std::string_view(target.data(), target.size()));
    }
    const bool missing = !doc;
    if (missing) {
      ++counts_->refused;
      if (!pages || pages->missing.body.empty())
        return Send(Plain(http::status::not_found, "Not found\n", req.version(), req.keep_alive()), req.keep_alive());
      doc = &pages->missing;
    }
    // The body is the published page itself (or its compressed copy, made once per
    // build), kept alive until it is sent: no copy per answer.
    const auto accept = req.find(http::field::accept_encoding);
    const bool gzip = !doc->gzip.empty() && accept != req.end() && TakesGzip(accept->value());
    const std::string& body = gzip ? doc->gzip : doc->body;
    auto res = std::make_shared<http::response<http::span_body<const char>>>(missing ? http::status::not_found
                                                                                     : http::status::ok,
                                                                             req.version());
    res->set(http::field::etag, doc->etag);
    res->set(http::field::cache_control, "no-cache");
    res->set(http::field::vary, "Accept-Encoding");
    Common(*res);
    const auto inm = req.find(http::field::if_none_match);
    if (!missing && inm != req.end() && Matches(inm->value(), doc->etag)) {
      ++counts_->notModified;
      res->result(http::status::not_modified);
    } else {
      res->set(http::field::content_type, doc->type);
      if (gzip) res->set(http::field::content_encoding, "gzip");
      if (head)
        res->content_length(body.size());
      else
        res->body() = {body.data(), body.size()};
    }
    res->keep_alive(req.keep_alive());
    if (!head && res->result() != http::status::not_modified) res->prepare_payload();
    Send(res, req.keep_alive(), pages);
  }

  // The /events stream: a head without a length (the stream ends when the connection
  // does), then messages as they come. What the client sends afterwards is read and
  // dropped, so that its closing is noticed at once.
  void StartStream(const http::request<http::empty_body>& req, bool head) {
    http::response<http::empty_body> res(http::status::ok, req.version() ? req.version() : 11);
    Common(res);
    res.set(http::field::content_type, "text/event-stream; charset=utf-8");
    res.set(http::field::cache_control, "no-cache");
    res.keep_alive(false);
    std::string text;
    for (const auto& field : res.base()) {
      text += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
    }
    text = "HTTP/1." + std::to_string(res.version() % 10) + " 200 OK\r\n" + text + "\r\n";
    if (head) {
      writing_ = true;
      auto self = shared_from_this();
      auto bytes = std::make_shared<std::string>(std::move(text));
      stream_.expires_after(limits_.write);
      net::async_write(stream_, net::buffer(*bytes), [self, bytes](error_code, std::size_t) { self->Close(); });
      return;
    }
    const auto last = req.find("Last-Event-ID");
    streaming_ = true;
    ++counts_->streams;
    table_->Mark(id_, ConnectionTable::Use::Stream);
    Write(text + "retry: " + std::to_string(kRetryMs) + "\n" +
          table_->Greeting(last == req.end() ? beast::string_view() : last->value()));
    Drop();
  }

  void Write(std::string message) {
    writing_ = true;
    auto self = shared_from_this();
    auto bytes = std::make_shared<std::string>(std::move(message));
    stream_.expires_after(limits_.write);
    net::async_write(stream_, net::buffer(*bytes), [self, bytes](error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec || self->closed_) return self->Close();
      self->stream_.expires_never();
      if (!self->waiting_.empty()) self->Write(std::exchange(self->waiting_, std::string()));
    });
  }

  void Drop() {
    auto self = shared_from_this();
    stream_.socket().async_read_some(net::buffer(sink_), [self](error_code ec, std::size_t) {
      if (ec || self->closed_) return self->Close();
      self->Drop();
    });
  }

  template <class Body>
  static void Common(http::response<Body>& res) {
    res.set(http::field::server, "slopster-board");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", kSecurity);
    res.set("Referrer-Policy", "no-referrer");
  }

  std::shared_ptr<http::response<http::string_body>> Plain(http::status s, const char* text, unsigned version,
                                                           bool keep) {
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
      if (ec || !keep || self->closed_) return self->Close();
      self->AwaitNext();
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    idle_.cancel();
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
  const std::shared_ptr<ConnectionTable> table_;
  std::uint64_t id_ = 0;
  bool closed_ = false, streaming_ = false, writing_ = false;
  std::string waiting_;  // a change to send once the write under way ends
  char sink_[512];
};

}  // namespace

bool ConnectionTable::MakeRoom(const std::string& address) {
  const auto held = perAddress_.find(address);
  if (held != perAddress_.end() && held->second >= limits_.perAddress) {
    const auto v = Victim(address);
    if (v == entries_.end()) return false;
    Evict(v);
  }
  if (entries_.size() >= limits_.connections) {
    const auto v = Victim("");
    if (v == entries_.end()) return false;
    Evict(v);
  }
  return true;
}

std::map<std::uint64_t, ConnectionTable::Entry>::iterator ConnectionTable::Victim(const std::string& address) {
  auto idle = entries_.end();
  auto stream = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!address.empty() && it->second.address != address) continue;
    if (it->second.use == Use::Waiting && (idle == entries_.end() || it->second.since < idle->second.since)) idle = it;
    if (it->second.use == Use::Stream && stream == entries_.end()) stream = it;  // the oldest: ids ascend
  }
  if (idle != entries_.end() || !address.empty()) return idle != entries_.end() ? idle : stream;
  // Nothing idle in the whole table: the oldest stream of the address that holds most.
  std::string most;
  std::size_t count = 0;
  for (const auto& [a, n] : perAddress_)
    if (n > count) most = a, count = n;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.address == most && it->second.use == Use::Stream) return it;
  return entries_.end();
}

void ConnectionTable::Evict(std::map<std::uint64_t, Entry>::iterator it) {
  const auto session = it->second.session.lock();
  Remove(it->first);
  ++counts_->evicted;
  if (session) session->Evict();
}

std::uint64_t ConnectionTable::Add(const std::shared_ptr<Session>& s, const std::string& address) {
  const std::uint64_t id = nextId_++;
  entries_.emplace(id, Entry{s, address, Use::Waiting, Clock::now()});
  ++perAddress_[address];
  ++counts_->open;
  return id;
}

void ConnectionTable::Remove(std::uint64_t id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const auto held = perAddress_.find(it->second.address);
  if (held != perAddress_.end() && --held->second == 0) perAddress_.erase(held);
  entries_.erase(it);
  --counts_->open;
}

void ConnectionTable::Mark(std::uint64_t id, Use use) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second.use != use || use == Use::Waiting) it->second.since = Clock::now();
  it->second.use = use;
}

std::string ConnectionTable::Greeting(beast::string_view lastId) const {
  const PageStore::Published now = pages_.Current();
  if (!lastId.empty() && lastId != std::to_string(now.version)) return ChangeEvent(now.version, now.readAt);
  return BeatEvent(now.version);
}

void ConnectionTable::Announce() {
  const PageStore::Published now = pages_.Current();
  if (now.version == announced_) return;
  announced_ = now.version;
  const std::string message = ChangeEvent(now.version, now.readAt);
  for (const auto& [id, e] : entries_)
    if (e.use == Use::Stream)
      if (const auto s = e.session.lock()) s->Push(message, true);
}

void ConnectionTable::StartBeats() {
  beat_.expires_after(limits_.heartbeat);
  std::weak_ptr<ConnectionTable> weak = shared_from_this();
  beat_.async_wait([weak](error_code ec) {
    const auto self = weak.lock();
    if (ec || !self) return;
    self->Beat();
    self->StartBeats();
  });
}

void ConnectionTable::Beat() {
  const std::string message = BeatEvent(pages_.Current().version);
  for (const auto& [id, e] : entries_)
    if (e.use == Use::Stream)
      if (const auto s = e.session.lock()) s->Push(message, false);
}

Server::Server(net::io_context& io, PageStore& pages, ServerLimits limits)
    : io_(io), pages_(pages), limits_(limits), table_(std::make_shared<ConnectionTable>(io, pages, limits, counts_)) {}

Server::~Server() { pages_.OnPublish({}); }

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
  // Published on the watcher's thread, announced on the event loop's.
  std::weak_ptr<ConnectionTable> weak = table_;
  net::io_context& io = io_;
  pages_.OnPublish([weak, &io] {
    net::post(io, [weak] {
      if (const auto t = weak.lock()) t->Announce();
    });
  });
  table_->StartBeats();
  for (const auto& l : listeners_) Accept(l);
}

void Server::Stop() {
  pages_.OnPublish({});
  table_->StopBeats();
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
    const std::string address = AddressOf(socket);
    if (!table_->MakeRoom(address)) {
      ++counts_->turnedAway;
      error_code ignored;
      socket.close(ignored);
    } else {
      auto session = std::make_shared<Session>(std::move(socket), table_);
      session->Start(table_->Add(session, address));
    }
    Accept(l);
  });
}

}  // namespace slop::board
