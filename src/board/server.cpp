#include "board/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "board/live.h"
#include "platform/cp437.h"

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
    const std::string trimmed = TrimBlanks(std::string_view(header.data() + at, end - at), " \t");
    std::string_view item = trimmed;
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
// streams' announcements and heartbeats. Used on the event loop's thread only. Every
// choice is a look-up in an ordered index, not a walk over the table, which may hold
// tens of thousands.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
 public:
  enum class Use { Waiting, Busy, Stream };

  ConnectionTable(net::io_context& io, PageStore& pages, const ServerLimits& limits,
                  std::shared_ptr<ServerCounts> counts)
      : pages_(pages), limits_(limits), counts_(std::move(counts)), beat_(io) {}

  const ServerLimits& limits() const { return limits_; }
  const std::shared_ptr<ServerCounts>& counts() const { return counts_; }
  const PageStore& pages() const { return pages_; }

  // Room for one more connection from `address`, closing another when the address's
  // share or the table is full. False when no place can fairly be made.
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
  using Since = std::pair<Clock::time_point, std::uint64_t>;  // idle since, id
  struct Entry {
    std::weak_ptr<Session> session;
    std::string address;
    Use use = Use::Waiting;
    Clock::time_point since{};
  };
  struct Holder {
    std::size_t held = 0;
    std::set<Since> idle;             // its idle connections, the one idle longest first
    std::set<std::uint64_t> streams;  // its streams, the oldest first
  };
  void Index(std::uint64_t id, const Entry& e, bool in);
  void Held(const std::string& address, std::size_t from, std::size_t to);
  std::size_t HeldBy(const std::string& address) const;
  // The stream to close for a newcomer of `address` in a table with nothing idle: the
  // oldest of the address that holds most, when it holds at least two more.
  std::optional<std::uint64_t> StreamToClose(const std::string& address) const;
  void Evict(std::uint64_t id);
  void Beat();
  // The streams' sessions, held while each is told: one that ends meanwhile leaves the
  // table as it is walked.
  std::vector<std::shared_ptr<Session>> Streams() const;

  PageStore& pages_;
  const ServerLimits limits_;
  const std::shared_ptr<ServerCounts> counts_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_map<std::string, Holder> holders_;
  std::set<Since> idle_;                                  // every idle connection
  std::set<std::pair<std::size_t, std::string>> byHeld_;  // addresses by what they hold
  std::set<std::uint64_t> streams_;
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
  // Between requests. The next one is read only once the answers before it are being
  // taken (the system holds no more than the bound of them unsent): a client that sends
  // request after request and reads nothing is left alone, idle, until the write
  // deadline closes it, and the others are served meanwhile.
  void AwaitNext() {
    if (!Taking()) {
      table_->Mark(id_, ConnectionTable::Use::Waiting);
      auto self = shared_from_this();
      idle_.expires_after(limits_.write);
      idle_.async_wait([self](error_code ec) {
        if (ec) return;
        ++self->counts_->timedOut;
        self->Close();
      });
      stream_.socket().async_wait(tcp::socket::wait_write, [self](error_code ec) {
        self->idle_.cancel();
        if (ec || self->closed_) return self->Close();
        self->AwaitNext();
      });
      return;
    }
    if (buffer_.size() > 0) return ReadHead();  // a pipelined request is already here
    // An idle connection keeps no buffers: tens of thousands of them cost little.
    parser_.reset();
    buffer_.shrink_to_fit();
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

  // True when the client takes its answers: the socket would take more now. With the
  // unsent bound set on the socket, that is when less than half of it waits unsent.
  bool Taking() {
    pollfd p{stream_.socket().native_handle(), POLLOUT, 0};
    return ::poll(&p, 1, 0) != 0;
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
    // A stream reads no further request: it keeps no buffers (`req` is not used again).
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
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
  const auto holder = holders_.find(address);
  if (holder != holders_.end() && holder->second.held >= limits_.perAddress) {
    // Its own idle one, never its own stream: that would only trade one neighbour's
    // board for another's, over and over as each comes back.
    if (holder->second.idle.empty()) return false;
    Evict(holder->second.idle.begin()->second);
  }
  if (entries_.size() >= limits_.connections) {
    if (!idle_.empty()) {
      Evict(idle_.begin()->second);
    } else if (const auto stream = StreamToClose(address)) {
      Evict(*stream);
    } else {
      return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> ConnectionTable::StreamToClose(const std::string& address) const {
  // Closing a stream of an address that holds at least two more than the newcomer's
  // leaves the shares more even than before; a share that only ever evens out cannot
  // be passed round in a loop.
  const std::size_t mine = HeldBy(address);
  for (auto it = byHeld_.rbegin(); it != byHeld_.rend() && it->first >= mine + 2; ++it) {
    const Holder& h = holders_.at(it->second);
    if (!h.streams.empty()) return *h.streams.begin();
  }
  return std::nullopt;
}

std::size_t ConnectionTable::HeldBy(const std::string& address) const {
  const auto it = holders_.find(address);
  return it == holders_.end() ? 0 : it->second.held;
}

void ConnectionTable::Evict(std::uint64_t id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const auto session = it->second.session.lock();
  Remove(id);
  ++counts_->evicted;
  if (session) session->Evict();
}

void ConnectionTable::Index(std::uint64_t id, const Entry& e, bool in) {
  Holder& h = holders_[e.address];
  const Since key{e.since, id};
  if (e.use == Use::Waiting) {
    if (in) {
      idle_.insert(key);
      h.idle.insert(key);
    } else {
      idle_.erase(key);
      h.idle.erase(key);
    }
  } else if (e.use == Use::Stream) {
    if (in) {
      streams_.insert(id);
      h.streams.insert(id);
    } else {
      streams_.erase(id);
      h.streams.erase(id);
    }
  }
}

void ConnectionTable::Held(const std::string& address, std::size_t from, std::size_t to) {
  if (from > 0) byHeld_.erase({from, address});
  if (to > 0) byHeld_.insert({to, address});
}

std::uint64_t ConnectionTable::Add(const std::shared_ptr<Session>& s, const std::string& address) {
  const std::uint64_t id = nextId_++;
  const Entry& e = entries_.emplace(id, Entry{s, address, Use::Waiting, Clock::now()}).first->second;
  Index(id, e, true);
  Holder& h = holders_[address];
  Held(address, h.held, h.held + 1);
  ++h.held;
  ++counts_->open;
  return id;
}

void ConnectionTable::Remove(std::uint64_t id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Index(id, it->second, false);
  const auto h = holders_.find(it->second.address);
  Held(it->second.address, h->second.held, h->second.held - 1);
  if (--h->second.held == 0) holders_.erase(h);
  entries_.erase(it);
  --counts_->open;
}

void ConnectionTable::Mark(std::uint64_t id, Use use) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& e = it->second;
  if (e.use == use && use != Use::Waiting) return;
  Index(id, e, false);
  e.use = use;
  e.since = Clock::now();
  Index(id, e, true);
}

std::vector<std::shared_ptr<Session>> ConnectionTable::Streams() const {
  std::vector<std::shared_ptr<Session>> out;
  out.reserve(streams_.size());
  for (const std::uint64_t id : streams_)
    if (auto s = entries_.at(id).session.lock()) out.push_back(std::move(s));
  return out;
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
  for (const auto& s : Streams()) s->Push(message, true);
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
  for (const auto& s : Streams()) s->Push(message, false);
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
  if (!ec) l->acceptor.non_blocking(true, ec);  // so that the waiting ones can be taken at once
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
    Admit(std::move(socket));
    // Every connection already waiting is taken now, not one per turn of the event
    // loop: behind a crowd of busy connections a phone would wait a turn for each
    // client that came before it.
    for (std::size_t n = 0; n < limits_.connections; ++n) {
      error_code more;
      tcp::socket next = l->acceptor.accept(more);
      if (more) break;
      Admit(std::move(next));
    }
    Accept(l);
  });
}

void Server::Admit(tcp::socket socket) {
  const std::string address = AddressOf(socket);
  if (!table_->MakeRoom(address)) {
    ++counts_->turnedAway;
    error_code ignored;
    socket.close(ignored);
    return;
  }
  // The answers that may wait in the system for a client to take them.
  const int unsent = static_cast<int>(limits_.unsentBytes);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
  auto session = std::make_shared<Session>(std::move(socket), table_);
  session->Start(table_->Add(session, address));
}

ServerLimits LimitsFor(std::size_t descriptors) {
  ServerLimits limits;
  // The watcher reads one record at a time and watches the directory; the rest is
  // spare for the system's own needs.
  constexpr std::size_t kKept = 64;
  limits.connections = std::min(kMostConnections, descriptors > 2 * kKept ? descriptors - kKept : kKept);
  // One address may be a whole hall behind its access point: an eighth of the table.
  limits.perAddress = std::max<std::size_t>(limits.connections / 8, 4);
  return limits;
}

}  // namespace slop::board
