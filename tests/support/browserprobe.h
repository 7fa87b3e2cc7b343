#pragma once
// A real headless browser for the board's page tests: tests/browser/probe.js drives
// Debian's Chromium through its DevTools protocol, and this class talks to it, one JSON
// command per line. Commands and answers are JSON texts; the caller parses the answer.
#include <sys/types.h>

#include <string>

namespace slop::test {

class BrowserProbe {
 public:
  BrowserProbe() = default;
  ~BrowserProbe();
  BrowserProbe(const BrowserProbe&) = delete;
  BrowserProbe& operator=(const BrowserProbe&) = delete;

  // Why no browser can be driven here (no node, no chromium, puppeteer-core not
  // installed under tests/browser), or "" when it can.
  static std::string Unavailable();

  // Starts the browser; false with the reason in `why`.
  bool Start(std::string& why);

  // Sends one command (a JSON object without "id"; it is added) and waits at most
  // `timeoutMs` for its answer: the answer's JSON text ({"id":..,"ok":true,"value":..} or
  // {"ok":false,"error":..}), or "" when none came in time or the browser has gone.
  std::string Call(const std::string& command, int timeoutMs = 15000);

  // Quits the browser and waits for it.
  void Stop();

 private:
  std::string ReadLine(int timeoutMs);

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int next_ = 1;
  std::string pending_;
};

// A JSON string literal of `text` (for building commands).
std::string JsonQuote(const std::string& text);

}  // namespace slop::test
