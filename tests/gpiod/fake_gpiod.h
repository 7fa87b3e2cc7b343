#pragma once
// Controls of the stand-in libgpiod.so.2: a chip "gpiochip0" (/dev/gpiochip0) of 54
// lines whose levels the test sets, each level change of a line requested for edge
// events queued as the kernel would queue it (up to 16 unread a line).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void fakegpiod_reset(void);
// The chip refuses edge event requests, as one without interrupts does.
void fakegpiod_no_events(int refuse);
// Another program holds the line.
void fakegpiod_hold(unsigned offset, const char* holder);
// The line's electrical level (1 high, 0 low) changes at kernel time `ns`.
void fakegpiod_level(unsigned offset, int level, int64_t ns);
// The same in two steps, as a real kernel shows it: the line reads its new level at
// once, and the edge event (stamped `ns`) is delivered a moment later. Like the
// kernel, a line keeps 16 unread events and drops the newest.
void fakegpiod_set_level(unsigned offset, int level);
void fakegpiod_queue(unsigned offset, int64_t ns);

int fakegpiod_requested(unsigned offset);
int fakegpiod_request_type(unsigned offset);
int fakegpiod_flags(unsigned offset);
const char* fakegpiod_consumer(unsigned offset);
int fakegpiod_releases(unsigned offset);
int fakegpiod_chip_open(void);

#ifdef __cplusplus
}
#endif
