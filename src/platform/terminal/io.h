#pragma once
// The keyboard and the display as the text-mode kit sees them. The real terminal
// implements both; tests use a scripted key queue and read the cell model directly.
#include <cstdint>

#include "platform/terminal/keycodes.h"
#include "platform/terminal/screenmodel.h"

namespace slop {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the frame. `urgent` false lets a busy loop call this on every pass: the
  // display may skip frames to keep its output rate sensible, but a frame handed over
  // before a blocking key wait (urgent true) is always shown.
  virtual void Present(const ScreenModel& frame, bool urgent) = 0;
  // Rings the terminal bell.
  virtual void Bell() = 0;
  // After a stretch in which nothing was handed over and the display held its own
  // repaints back (the counting loop): makes good what it owes the screen now (a
  // repaint after a resize or a continue), with the last frame handed over.
  virtual void CatchUp() {}
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // True when a key is waiting (never blocks).
  virtual bool KeyReady() = 0;
  // Takes the next key, blocking without spinning until one arrives.
  virtual KeyCode ReadKey() = 0;
  // Drops every key typed so far.
  virtual void Flush() = 0;
  // Fills `fds` (room for `room`) with descriptors that turn readable when a key may be
  // waiting or the keyboard's reader has something to answer (a signal); answers how
  // many. A wait that blocks elsewhere adds them so that it never holds up a key.
  virtual int WakeDescriptors(int* /*fds*/, int /*room*/) { return 0; }
};

}  // namespace slop
