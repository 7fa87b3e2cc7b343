// slopster-board: the derby's live, read-only board for phones and hall screens.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/export.h"
#include "board/qrcode.h"
#include "board/server.h"
#include "board/watcher.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr char kUsage[] =
    "Usage: slopster-board [--listen=ADDR:PORT] [DATADIR]\n"
    "       slopster-board --export=DIR [DATADIR]\n"
    "Serves a live, read-only board of the derby in DATADIR (default DERBY): the heat\n"
    "now racing, the heats on deck, every group's bracket and the lane summary.\n"
    "\n"
    "  --listen=ADDR:PORT  the address to serve on (default 127.0.0.1:8080);\n"
    "                      0.0.0.0:8080 opens the board to the hall's network,\n"
    "                      [::]:8080 to IPv6 as well; port 0 picks a free port\n"
    "  --export=DIR        writes the board as static files into DIR (made if\n"
    "                      missing, refused when it holds anything else) and ends\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "\n"
    "Pages: /  /show  /group/NAME  /group/NAME/N  /search?q=TEXT  /derby.json\n"
    "/results.csv  (and /events, /live.js:\n"
    "what keeps open pages live)\n";

// Splits the text into host and port, checks the port, then parses the host. On failure it returns
// false with the reason in why and leaves at untouched.
bool ParseListen(const std::string& text, tcp::endpoint& at, std::string& why) {
  std::string host, port;
  // An IPv6 address has colons of its own, so brackets mark where it ends: in "[::]:8080" the
  // bracket closes at index 3, the host is "::" and the port starts at index 5.
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      why = "expected [IPV6]:PORT";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon is the separator, so "::1:8080" without brackets also splits, into "::1" and
    // "8080".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
      why = "expected ADDR:PORT";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // The order matters: std::stoul throws on text without digits or on a number too large for it,
  // so it runs only after the text is known to be one to five digits. 99999 gets that far and
  // fails the range test.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    why = "the port must be a number from 0 to 65535";
    return false;
  }
  boost::system::error_code ec;
  // With an error code the call reports a bad address instead of throwing. It does not look up
  // host names, so "localhost" is refused.
  const auto addr = net::ip::make_address(host, ec);
  if (ec) {
    why = "'" + host + "' is not a numeric address (such as 127.0.0.1 or 0.0.0.0)";
    return false;
  }
  at = tcp::endpoint(addr, static_cast<unsigned short>(std::stoul(port)));
  return true;
}

std::string Url(const net::ip::address& a, unsigned short port) {
  const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Where the board can be reached: the bound address, or every address of this
// machine's interfaces when it listens on all of them.
std::vector<std::string> Addresses(const tcp::endpoint& e) {
  std::vector<std::string> out;
  if (!e.address().is_unspecified()) {
    out.push_back(Url(e.address(), e.port()));
    return out;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      // An interface may be listed without an address, so the pointer is tested before its family
      // is read.
      if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
      if (i->ifa_addr->sa_family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // The socket structure holds the address in network byte order, while address_v4 takes a
        // number in host order.
        out.push_back(Url(net::ip::address_v4(ntohl(sin->sin_addr.s_addr)), e.port()));
      } else if (i->ifa_addr->sa_family == AF_INET6 && e.address().is_v6()) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
        net::ip::address_v6::bytes_type b;
        std::memcpy(b.data(), &sin6->sin6_addr, b.size());
        const net::ip::address_v6 a(b, sin6->sin6_scope_id);
        // A link-local address works only together with an interface name or number that has
        // meaning on this machine, so it would be of no use on a phone.
        if (!a.is_link_local()) out.push_back(Url(a, e.port()));
      }
    }
    ::freeifaddrs(list);
  }
  // The list is never empty: if no interface gave an address, the wildcard address itself is
  // shown.
  if (out.empty()) out.push_back(Url(e.address(), e.port()));
  return out;
}

// Every connection holds a descriptor, and so does each record the watcher reads: the
// soft limit is raised as far as the hard limit allows (no further than the table can
// use), and the table is sized to what was granted.
slop::board::ServerLimits Limits() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return {};
  const rlim_t wanted = slop::board::kMostConnections + 1024;
  const rlim_t most = r.rlim_max == RLIM_INFINITY ? wanted : std::min(r.rlim_max, wanted);
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur < most) {
    r.rlim_cur = most;
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
  }
  return slop::board::LimitsFor(r.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(r.rlim_cur));
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:8080";
  std::string dataDir, exportTo;
  bool options = true, exporting = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && a == "--version") {
      std::printf("slopster-board %s\n", SLOPSTER_VERSION);
      return 0;
    } else if (options && a.rfind("--export=", 0) == 0) {
      exportTo = a.substr(9);
      exporting = true;
    } else if (options && a.rfind("--listen=", 0) == 0) {
      listen = a.substr(9);
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "slopster-board: unknown option '%s' (try --help)\n", a.c_str());
      return 2;
    } else if (dataDir.empty()) {
      dataDir = a;
    } else {
      std::fprintf(stderr, "slopster-board: one data directory only (try --help)\n");
      return 2;
    }
  }
  if (dataDir.empty()) dataDir = "DERBY";
  if (exporting) {
    if (exportTo.empty()) {
      std::fprintf(stderr, "slopster-board: --export needs a directory (try --help)\n");
      return 2;
    }
    const std::string failed = slop::board::ExportBoard(dataDir, exportTo);
    if (!failed.empty()) {
      std::fprintf(stderr, "slopster-board: %s\n", failed.c_str());
      return 1;
    }
    std::printf("slopster-board: the board of %s is written to %s; open %s/index.html\n", dataDir.c_str(),
                exportTo.c_str(), exportTo.c_str());
    return 0;
  }
  tcp::endpoint at;
  std::string why;
  if (!ParseListen(listen, at, why)) {
    std::fprintf(stderr, "slopster-board: --listen=%s: %s\n", listen.c_str(), why.c_str());
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);

  slop::board::PageStore pages;
  slop::board::Watcher watcher(dataDir, pages);
  net::io_context io;
  slop::board::Server server(io, pages, Limits());
  why = server.Listen(at);
  if (!why.empty()) {
    std::fprintf(stderr, "slopster-board: cannot listen on %s: %s\n", listen.c_str(), why.c_str());
    return 1;
  }
  std::vector<std::string> urls;
  for (const auto& e : server.Endpoints())
    for (const std::string& url : Addresses(e)) urls.push_back(url);
  watcher.SetAddresses(urls);
  watcher.Start();
  server.Start();
  std::printf("slopster-board: the board of %s is at\n", dataDir.c_str());
  // On a terminal each address comes with its QR code, for a phone to read off the screen.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  for (const std::string& url : urls) {
    std::printf("  %s\n", url.c_str());
    if (terminal) std::fputs(slop::board::QrTerminal(slop::board::MakeQrCode(url), true).c_str(), stdout);
  }
  std::fflush(stdout);

  net::signal_set signals(io, SIGINT, SIGTERM, SIGHUP);
  signals.async_wait([&](const boost::system::error_code&, int) {
    server.Stop();
    io.stop();
  });
  io.run();
  watcher.Stop();
  auto& c = server.counts();
  std::fprintf(stderr,
               "slopster-board: %llu requests (%llu not modified, %llu refused, %llu timed out), %llu connections "
               "closed to make room, %llu turned away, %llu rebuilds\n",
               static_cast<unsigned long long>(c.requests.load()),
               static_cast<unsigned long long>(c.notModified.load()), static_cast<unsigned long long>(c.refused.load()),
               static_cast<unsigned long long>(c.timedOut.load()), static_cast<unsigned long long>(c.evicted.load()),
               static_cast<unsigned long long>(c.turnedAway.load()),
               static_cast<unsigned long long>(watcher.Rebuilds()));
  return 0;
}
