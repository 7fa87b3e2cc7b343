#pragma once
// Turns the bytes a terminal sends for key presses into the PC key codes the program
// acts on (the character code, or minus the PC scan code of an extended key). Pure:
// bytes and the time they arrived go in, key codes come out, so the wait that tells a
// lone Esc from the start of a sequence is decided by the caller's clock.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/terminal/io.h"

namespace slop {

class KeyDecoder {
 public:
  static constexpr std::int64_t kDefaultEscWaitNs = 25'000'000;

  explicit KeyDecoder(std::int64_t escWaitNs = kDefaultEscWaitNs) : escWaitNs_(escWaitNs) {}

  // How long an unfinished sequence (a lone Esc above all) is held back for the rest
  // of its bytes.
  void SetEscWaitNs(std::int64_t ns) { escWaitNs_ = ns; }

  // Takes bytes read from the terminal at monotonic time `nowNs`.
  void Feed(std::string_view bytes, std::int64_t nowNs);
  // Settles an unfinished sequence whose wait ran out by `nowNs`: a lone Esc becomes
  // the Esc key, Esc plus one byte an Alt key, anything longer is dropped.
  void Expire(std::int64_t nowNs);

  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key; only when HasKey().
  KeyCode TakeKey();

  // True while the bytes of an unfinished sequence are held back.
  bool Waiting() const { return !pending_.empty(); }
  // The time at which Expire settles the held-back bytes (only while Waiting()).
  std::int64_t Deadline() const { return pendingSinceNs_ + escWaitNs_; }

  // Drops decoded keys and held-back bytes.
  void Clear();

 private:
  void Decode(bool expired);

  std::int64_t escWaitNs_;
  std::string pending_;
  std::int64_t pendingSinceNs_ = 0;
  std::deque<KeyCode> keys_;
};

}  // namespace slop
