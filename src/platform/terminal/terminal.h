#pragma once
// The real terminal: the screen model drawn on the controlling terminal and the keys
// read from it, through our own small layer and no terminal library.
//
//   Terminal term;
//   if (std::string err = term.Open(); !err.empty()) { ...report err, exit... }
//   term.SetTerminationHook([&] { ...save work... });
//   Kit kit(term, term, clock, speaker);
//   ...
//   term.Close();                       // or term.CloseAndPrint("Invalid Path");
//
// Open() puts the terminal in raw mode (no echo, no signal keys, no flow control, so
// Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z are keys), on the alternate screen with the
// cursor hidden and autowrap off. It is given back on every way out: Close(), the
// destructor, every signal that ends the program and the crash signals; keys typed
// and not yet read are dropped then, so they never reach the shell.
//
// A termination signal ends the program from the key wait it arrives in, or from the
// next ReadKey() or KeyReady(), in normal context: the termination hook runs first
// (while it runs, ReadKey answers Esc at once and KeyReady false, so a dialog it opens
// cannot hang; further termination signals wait until the program has ended by the
// first), then the terminal is restored and the signal is raised again with its
// default action. When no key wait or check comes within 2 seconds, the signal handler
// restores the terminal and re-raises by itself. A hang-up of the terminal itself (end
// of input) ends the program the same way as SIGHUP.
//
// SIGTSTP sent from outside gives the terminal back and stops; every SIGCONT takes it
// over again and the whole screen is repainted at the next frame or key wait (never
// inside KeyReady(), which the counting loop calls while a heat runs), at once when a
// key wait is under way. A program continued in the background (kill -CONT after a
// stop that the shell noticed) leaves the terminal to the shell, reads no keys and
// draws nothing; brought forward with fg, which sends no signal to a running job, it
// takes the terminal back within kBackgroundLookMs at a key wait, or at the next frame.
// While the terminal is too small for the screen, keys are dropped unseen.
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal/io.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/renderer.h"

namespace slop {

class Terminal final : public Display, public KeyInput {
 public:
  // Non-urgent frames closer together than this are held back.
  static constexpr int kDefaultFrameGapMs = 25;
  // How often a key wait in the background looks whether it is in the foreground again.
  static constexpr int kBackgroundLookMs = 40;

  Terminal() = default;
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over `device` (the controlling terminal by default). Answers "" or an error
  // text for the operator (the device cannot be opened, is not a terminal, or another
  // Terminal is open in this process).
  std::string Open(const std::string& device = "/dev/tty");
  bool IsOpen() const { return fd_ >= 0; }
  // Restores the terminal as it was before Open(). Safe to call twice.
  void Close();
  // Close(), then shows `message` as a line (a line end is added unless it has one)
  // on the normal screen, and on standard error too when that is not a terminal, so
  // that a message that ends the program stays readable. Without an open terminal the
  // message goes to standard error.
  void CloseAndPrint(const std::string& message);

  // Called when SIGTERM, SIGHUP or SIGINT ends a key wait, before the terminal is
  // restored (the name list editor saves its lists there).
  void SetTerminationHook(std::function<void()> hook) { hook_ = std::move(hook); }
  // How long a lone Esc waits for the rest of a key sequence.
  void SetEscWaitMs(int ms) { decoder_.SetEscWaitNs(static_cast<std::int64_t>(ms) * 1'000'000); }
  // The least time between two non-urgent frames.
  void SetFrameGapMs(int ms) { frameGapNs_ = static_cast<std::int64_t>(ms) * 1'000'000; }

  // Draws the difference to what was last sent, in one write. Non-urgent frames are
  // rate-limited; a held-back frame is drawn before the next key wait. Nothing is sent
  // for a frame equal to the one shown. While the terminal is smaller than 80x25 it
  // shows a notice instead; after a resize the next frame is a full repaint.
  void Present(const ScreenModel& frame, bool urgent) override;
  void Bell() override;
  // Repaints at once what a resize or a continue since the last frame calls for (the
  // end of the counting loop, where KeyReady() drew nothing).
  void CatchUp() override;

  bool KeyReady() override;
  // Blocks in poll() until a key is decoded; redraws in full after a resize.
  KeyCode ReadKey() override;
  // Drops decoded keys, held-back bytes and everything typed so far.
  void Flush() override;
  // The terminal and the signal wake-up.
  int WakeDescriptors(int* fds, int room) override;

 private:
  void Send(const ScreenModel& frame);
  void Repaint();
  void CheckSize();
  void ReadInput();
  bool TakeScreenChanges();
  void HandleWake(bool mayDraw);
  void DropKeysWhileTooSmall();
  [[noreturn]] void Terminate(int sig);
  void Restore(const std::string* message);
  void Write(const std::string& bytes);

  int fd_ = -1;  // writes, modes
  int in_ = -1;  // reads, never blocking
  termios saved_{};
  RenderStyle style_;
  std::string restoreBytes_;
  KeyDecoder decoder_;
  std::function<void()> hook_;
  bool terminating_ = false;

  int rows_ = 0, cols_ = 0;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  ScreenModel shown_;  // what the terminal shows, when shownValid_
  bool shownValid_ = false;
  ScreenModel newest_;  // the latest frame handed in, when haveNewest_
  bool haveNewest_ = false;
  bool newestUnsent_ = false;
  std::int64_t lastSendNs_ = 0;
  std::int64_t frameGapNs_ = static_cast<std::int64_t>(kDefaultFrameGapMs) * 1'000'000;
};

}  // namespace slop
