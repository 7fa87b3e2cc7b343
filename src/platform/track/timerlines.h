#pragma once
// What a finish-line timer sends over its serial line, read as messages, and the
// --timer option that names its protocol.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace slop {

// The --timer option: FORMAT[,OPTION...].
struct TimerSettings {
  enum Format { Basic, Line } format = Basic;
  int baud = 9600;       // 8 data bits, no parity, 1 stop bit
  bool reverse = false;  // lane 2 is Blue, lane 1 Gold
  bool nogate = false;   // the timer cannot be asked for its gate
};

// Reads the --timer text ("basic", "line,baud=19200,reverse", ...). On a word it does
// not know answers false with `error` saying what is accepted.
bool ParseTimerSettings(const std::string& text, TimerSettings& out, std::string& error);

// One lane's result as the timer reported it.
struct LaneTime {
  int lane = 0;
  std::int64_t ns = 0;       // 0: the lane did not finish (or its time was unreadable)
  std::int64_t boundNs = 0;  // half a unit of the time's last digit
};

// One line from the timer.
struct TimerMessage {
  enum Kind { Start, End, GateClosed, GateOpen, Lanes } kind = Start;
  std::vector<LaneTime> lanes;  // Lanes: in the order the timer gave them
  // Lanes: a time was not a number above 0 and below 100 seconds (its lane reads as
  // not finished); the line counts with the unreadable ones.
  bool unreadableTimes = false;
};

// Cuts the byte stream from the timer into lines (CR, LF or CR LF end a line) and reads
// each line as a message. Lines that do not read as a message are counted and dropped;
// so are lines longer than kMaxLine. A lane line with an unreadable time is kept (that
// lane did not finish) and counted as well. Bytes outside printable ASCII before the first
// character of a line are line noise (a timer booting, a cable plugged in) and skipped.
class TimerLineReader {
 public:
  static constexpr std::size_t kMaxLine = 120;
  // Appends the messages completed by `bytes` to `out`.
  void Feed(const char* bytes, std::size_t size, std::vector<TimerMessage>& out);
  // Forgets a line begun but not ended.
  void Clear();
  std::int64_t unparsed = 0;

 private:
  void EndLine(std::vector<TimerMessage>& out);
  std::string line_;
  bool overlong_ = false;
};

// Reads one line (without its end) as a message; false when it is not one.
bool ParseTimerLine(const std::string& line, TimerMessage& out);

// A time as the timer writes it ("2.8820") in nanoseconds, exactly, with the bound of
// its last digit; false when it is not a time.
bool ParseTimerTime(const std::string& text, std::int64_t& ns, std::int64_t& boundNs);

}  // namespace slop
