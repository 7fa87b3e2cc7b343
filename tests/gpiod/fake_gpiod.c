// A stand-in for libgpiod 1.x with the entry points the GPIO track loads, so that the
// track's libgpiod calls run in a test without a GPIO chip. A test in the same process
// drives it through fake_gpiod.h; a program started with FAKEGPIOD_DIR set (and this
// library first on LD_LIBRARY_PATH) reads line N's level from the file DIR/N.level
// ("0" or "1") and its edge events (8-byte kernel times) from the FIFO DIR/N.events,
// and a file DIR/no-events makes the chip refuse edge events.
#define _GNU_SOURCE  // pipe2
#include <errno.h>
#include <fcntl.h>
#include <gpiod.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "fake_gpiod.h"

enum { kLines = 54 };

struct gpiod_chip {
  int open;
};

struct gpiod_line {
  int requested, request_type, flags, level, releases;
  int pipe[2];
  int levelFd;  // outside control: the file holding the level
  char consumer[32];
  const char* holder;
};

static struct gpiod_chip chip;
static struct gpiod_line lines[kLines];
static int refuse_events;
static const char* outside;  // FAKEGPIOD_DIR, when a test outside this process drives the lines

static int OpenControl(unsigned offset, const char* what, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%u.%s", outside, offset, what);
  return open(path, flags | O_CLOEXEC);
}

static int IsEventRequest(int type) {
  return type == GPIOD_LINE_REQUEST_EVENT_FALLING_EDGE || type == GPIOD_LINE_REQUEST_EVENT_RISING_EDGE ||
         type == GPIOD_LINE_REQUEST_EVENT_BOTH_EDGES;
}

struct gpiod_chip* gpiod_chip_open(const char* path) {
  outside = getenv("FAKEGPIOD_DIR");
  if (outside != NULL) {
    char flag[4096];
    snprintf(flag, sizeof flag, "%s/no-events", outside);
    refuse_events = access(flag, F_OK) == 0;
  }
  if (strcmp(path, "/dev/gpiochip0") != 0) {
    errno = ENOENT;
    return NULL;
  }
  chip.open = 1;
  return &chip;
}

struct gpiod_chip* gpiod_chip_open_by_label(const char* label) {
  (void)label;
  errno = ENOENT;
  return NULL;
}

void gpiod_chip_close(struct gpiod_chip* c) { c->open = 0; }
const char* gpiod_chip_name(struct gpiod_chip* c) { return c->open ? "gpiochip0" : NULL; }
unsigned int gpiod_chip_num_lines(struct gpiod_chip* c) { return c->open ? kLines : 0; }

struct gpiod_line* gpiod_chip_get_line(struct gpiod_chip* c, unsigned int offset) {
  if (!c->open || offset >= kLines) {
    errno = EINVAL;
    return NULL;
  }
  return &lines[offset];
}

int gpiod_line_request(struct gpiod_line* line, const struct gpiod_line_request_config* config, int default_val) {
  (void)default_val;
  if (line->holder != NULL || line->requested) {
    errno = EBUSY;
    return -1;
  }
  const int events = IsEventRequest(config->request_type);
  if (events && refuse_events) {
    errno = ENODEV;
    return -1;
  }
  const unsigned offset = (unsigned)(line - lines);
  if (outside != NULL) {
    // Read and write ends in one: the FIFO never reads as closed between the test's writes.
    line->levelFd = OpenControl(offset, "level", O_RDONLY);
    if (line->levelFd < 0) return -1;
    if (events) {
      line->pipe[0] = line->pipe[1] = OpenControl(offset, "events", O_RDWR | O_NONBLOCK);
      if (line->pipe[0] < 0) {
        close(line->levelFd);
        return -1;
      }
    }
  } else if (events && pipe2(line->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return -1;
  }
  line->requested = 1;
  line->request_type = config->request_type;
  line->flags = config->flags;
  snprintf(line->consumer, sizeof line->consumer, "%s", config->consumer ? config->consumer : "");
  return 0;
}

void gpiod_line_release(struct gpiod_line* line) {
  if (!line->requested) return;
  if (IsEventRequest(line->request_type)) {
    close(line->pipe[0]);
    if (line->pipe[1] != line->pipe[0]) close(line->pipe[1]);
  }
  if (outside != NULL) close(line->levelFd);
  line->requested = 0;
  ++line->releases;
}

int gpiod_line_update(struct gpiod_line* line) {
  (void)line;
  return 0;
}

const char* gpiod_line_consumer(struct gpiod_line* line) {
  if (line->holder != NULL) return line->holder;
  return line->requested ? line->consumer : NULL;
}

int gpiod_line_get_value(struct gpiod_line* line) {
  if (!line->requested) {
    errno = EPERM;
    return -1;
  }
  if (outside != NULL) {
    char c = '1';
    if (pread(line->levelFd, &c, 1, 0) != 1) {
      errno = EIO;
      return -1;
    }
    line->level = c == '1';
  }
  const int activeLow = (line->flags & GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW) != 0;
  return activeLow ? !line->level : line->level;
}

int gpiod_line_event_get_fd(struct gpiod_line* line) {
  if (!line->requested || !IsEventRequest(line->request_type)) {
    errno = EPERM;
    return -1;
  }
  return line->pipe[0];
}

int gpiod_line_event_read_fd_multiple(int fd, struct gpiod_line_event* events, unsigned int num) {
  int64_t stamps[16];
  if (num > 16) num = 16;
  const ssize_t n = read(fd, stamps, num * sizeof stamps[0]);
  if (n < 0) return -1;
  const int count = (int)(n / (ssize_t)sizeof stamps[0]);
  for (int i = 0; i < count; ++i) {
    events[i].ts.tv_sec = stamps[i] / 1000000000;
    events[i].ts.tv_nsec = stamps[i] % 1000000000;
    events[i].event_type = GPIOD_LINE_EVENT_RISING_EDGE;
  }
  return count;
}

void fakegpiod_reset(void) {
  for (int i = 0; i < kLines; ++i) {
    gpiod_line_release(&lines[i]);
    memset(&lines[i], 0, sizeof lines[i]);
  }
  refuse_events = 0;
  chip.open = 0;
}

void fakegpiod_no_events(int refuse) { refuse_events = refuse; }
void fakegpiod_hold(unsigned offset, const char* holder) { lines[offset].holder = holder; }

void fakegpiod_set_level(unsigned offset, int level) { lines[offset].level = level; }

void fakegpiod_queue(unsigned offset, int64_t ns) {
  struct gpiod_line* line = &lines[offset];
  if (!line->requested || !IsEventRequest(line->request_type)) return;
  // The kernel keeps 16 events a line and drops the newest when they are not read.
  int waiting = 0;
  if (ioctl(line->pipe[0], FIONREAD, &waiting) == 0 && waiting >= 16 * (int)sizeof ns) return;
  if (write(line->pipe[1], &ns, sizeof ns) != (ssize_t)sizeof ns) perror("fake libgpiod: event lost");
}

void fakegpiod_level(unsigned offset, int level, int64_t ns) {
  if (lines[offset].level == level) return;
  fakegpiod_set_level(offset, level);
  fakegpiod_queue(offset, ns);
}

int fakegpiod_requested(unsigned offset) { return lines[offset].requested; }
int fakegpiod_request_type(unsigned offset) { return lines[offset].request_type; }
int fakegpiod_flags(unsigned offset) { return lines[offset].flags; }
const char* fakegpiod_consumer(unsigned offset) { return lines[offset].consumer; }
int fakegpiod_releases(unsigned offset) { return lines[offset].releases; }
int fakegpiod_chip_open(void) { return chip.open; }
