#pragma once
// The board's HTTP server: Boost.Beast on one event loop. The published documents and
// the /events stream, nothing else; every request head must arrive whole within a
// deadline, idle connections are closed, sizes are limited, and a bad request is
// answered and closed while every other connection goes on being served.
//
// The connection table is shared fairly. One address holds at most its share (a hall's
// phones behind one access point are one address, so the share is an eighth of the
// table). A new client that finds its share or the table full takes the place of the
// connection idle longest (one waiting for a request, kept alive or never used, or one
// whose answers its client is not taking), of its own address when its share is full.
// A live /events stream is never idle while it gets its heartbeats: it gives way only
// when nothing idle is left, and only to a client of an address that holds at least two
// fewer, so a client that comes back never takes a neighbour's stream and the places
// cannot go round in a loop; a client that no place can fairly be made for is turned
// away.
//
// A connection's next request is read only once its answers are being taken: at most
// `unsentBytes` of them wait in the system for a client that reads nothing, and such a
// client costs nothing more until the write deadline closes it.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/watcher.h"

namespace slop::board {

struct ServerLimits {
  std::chrono::milliseconds headDeadline{5000};  // from the first byte wait to the end of the head
  std::chrono::milliseconds idle{30000};         // between requests on a kept connection
  std::chrono::milliseconds write{10000};
  std::size_t headerBytes = 8192;  // request line and header fields
  std::size_t bufferBytes = 16384;
  std::size_t connections = 1000;
  std::size_t perAddress = 125;               // connections one client address may hold
  std::size_t unsentBytes = 16384;            // of answers waiting for a client to take them
  std::chrono::milliseconds heartbeat{1000};  // between two messages on /events
};

struct ServerCounts {
  std::atomic<std::uint64_t> requests{0}, notModified{0}, refused{0}, timedOut{0}, open{0};
  std::atomic<std::uint64_t> evicted{0};     // closed to make room for a new client
  std::atomic<std::uint64_t> turnedAway{0};  // new clients closed: nothing could make room
  std::atomic<std::uint64_t> streams{0};     // /events streams open now
};

// The limits for a board that may hold `descriptors` files open: the table as large as
// they allow (up to kMostConnections), a few kept for reading the data directory.
inline constexpr std::size_t kMostConnections = 50000;
ServerLimits LimitsFor(std::size_t descriptors);

class ConnectionTable;

class Server {
 public:
  Server(boost::asio::io_context& io, PageStore& pages, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Binds and listens; answers "" or the reason.
  std::string Listen(const boost::asio::ip::tcp::endpoint& at);
  std::vector<boost::asio::ip::tcp::endpoint> Endpoints() const;
  // Accepts, announces each publication of `pages` on /events and sends the heartbeats.
  void Start();
  void Stop();

  const ServerLimits& limits() const { return limits_; }
  ServerCounts& counts() { return *counts_; }
  // Shared with the connections, which may outlive the server in the event loop.
  std::shared_ptr<ServerCounts> sharedCounts() const { return counts_; }
  const PageStore& pages() const { return pages_; }

 private:
  struct Listener;
  void Accept(const std::shared_ptr<Listener>& l);
  void Admit(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  PageStore& pages_;
  ServerLimits limits_;
  std::shared_ptr<ServerCounts> counts_ = std::make_shared<ServerCounts>();
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::shared_ptr<ConnectionTable> table_;
};

}  // namespace slop::board
