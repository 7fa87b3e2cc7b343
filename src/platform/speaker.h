#pragma once
// Square-wave tones for the speaker tunes.
#include <vector>

namespace slop {

struct Note {
  int hz = 0;
  int ms = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds the notes in order without gaps and returns when they are over (or, for a
  // backend that cannot play, at once: the caller keeps the pace itself).
  // Answers true when the notes were actually played out for their whole length.
  virtual bool Play(const std::vector<Note>& notes) = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  bool Play(const std::vector<Note>&) override { return false; }
};

}  // namespace slop
