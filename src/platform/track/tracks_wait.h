#pragma once
// How the tracks pause between two reads of the ready wait: blocking on descriptors
// (a device's, the keyboard's) and sleeping a fine step.
#include <cstdint>
#include <initializer_list>

#include "platform/track/track.h"

namespace slop {

// The pace of a polled track's ready wait: a read, then a sleep of this step. The gate
// opening then lies within about half a step of its time (bench/gate_wait measures
// the share of a core and the bound for other steps).
constexpr std::int64_t kGateStepNs = 300'000;

// Blocks until one of `fds` or of `keys` turns readable (or hangs up), a signal
// arrives, or `ns` have passed. Negative descriptors are left out.
void BlockOn(const KeyWake& keys, std::initializer_list<int> fds, std::int64_t ns);

// Sleeps `ns` on the monotonic clock with the kernel's finest timer (no timer slack),
// so that a steady pace of reads stays steady.
void FineSleep(std::int64_t ns);

}  // namespace slop
