#pragma once
// What the file readers need around them in a fuzz target: a kit whose dialogs are
// answered at once, a derby on idle devices, and a scratch directory for the bytes
// under test (on tmpfs when there is one, so that millions of writes cost little).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "derby/derby.h"
#include "doubles/doubles.h"
#include "platform/files/files.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "ui/kit.h"

namespace slop::fuzz {

// Stops the run with a report libFuzzer keeps as a crash, naming what broke.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Broken(what);
}

// Every dialog is answered with Enter (its first choice); the keys count the questions.
struct Rig {
  doubles::NullDisplay display;
  doubles::AnswerKeys keys{key::Enter};
  doubles::HandClock clock;
  SilentSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  doubles::IdleTrack track;
  doubles::NullPrinter printer;
  Random rng;
};

// One scratch directory for the whole fuzz run, removed when it ends. The name is kept
// on the heap on purpose: the removal runs at exit, after static strings are gone.
inline const std::string& ScratchDir() {
  static const std::string* const dir = [] {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr ? tmp : "/tmp";
    }
    auto* made = new std::string(base + "/slopster-fuzz-XXXXXX");
    if (::mkdtemp(made->data()) == nullptr) Broken("no scratch directory");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return made;
  }();
  return *dir;
}

inline void PutFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (ReplaceFile(path, std::string(reinterpret_cast<const char*>(data), size)) != 0)
    Broken("scratch file not written");
}

}  // namespace slop::fuzz
