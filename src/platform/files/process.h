#pragma once
// Telling one running process from another: a process id alone may be handed to a new
// process once the old one has ended, so a process is named by its id and the time it
// started (in clock ticks since the system booted, as the kernel keeps it).
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace slop {

struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t started = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// This process.
ProcessIdentity SelfProcess();
// The start time of the running process `pid`; none when no such process runs (a
// process that has ended but not been reaped counts as ended).
std::optional<std::uint64_t> ProcessStarted(pid_t pid);
// True while the process named by `who` runs (the same id and the same start).
bool ProcessRuns(const ProcessIdentity& who);

}  // namespace slop
