#include "platform/files/process.h"

#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/files/files.h"

namespace slop {

std::optional<std::uint64_t> ProcessStarted(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::string stat;
  if (ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096, {true, false}) != 0) return std::nullopt;
  // "PID (COMMAND) STATE ..." where COMMAND may hold blanks and parentheses: the fields
  // are counted from the last ")". The start time is field 22, the state field 3.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  std::string_view field;
  for (int n = 3; n <= 22; ++n) {
    at = stat.find_first_not_of(' ', at);
    if (at == std::string::npos) return std::nullopt;
    const auto end = stat.find(' ', at);
    field = std::string_view(stat).substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (n == 3 && (field == "Z" || field == "X")) return std::nullopt;
    at = end;
  }
  std::uint64_t started = 0;
  const auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), started);
  if (ec != std::errc() || p != field.data() + field.size()) return std::nullopt;
  return started;
}

ProcessIdentity SelfProcess() {
  ProcessIdentity me;
  me.pid = ::getpid();
  me.started = ProcessStarted(me.pid).value_or(0);
  return me;
}

bool ProcessRuns(const ProcessIdentity& who) {
  const auto started = ProcessStarted(who.pid);
  return started && *started == who.started;
}

}  // namespace slop
