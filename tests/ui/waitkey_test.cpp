// Waiting for a key: type-ahead is dropped, a key answering the screen is not.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/fakes.h"
#include "ui/kit.h"

namespace slop {
namespace {

// A key pressed as soon as a prompt is on the screen answers it: the keys typed ahead
// are dropped before the frame goes out, not after (after, the race between the
// terminal showing the frame and the program dropping the type-ahead would now and
// then drop the answer too, on a busy machine most of all).
TEST(WaitKey, DropsTheTypeAheadButNotAKeyPressedOnceThePromptIsShown) {
  class AnsweringDisplay final : public Display {
   public:
    explicit AnsweringDisplay(test::ScriptedKeys& k) : keys(k) {}
    void Present(const ScreenModel&, bool urgent) override {
      if (urgent && answer != 0) keys.PressNow(answer);
      answer = 0;
    }
    void Bell() override {}
    test::ScriptedKeys& keys;
    KeyCode answer = 0;
  };
  test::ScriptedKeys keys;
  AnsweringDisplay display(keys);
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  Kit k(display, keys, clock, speaker);
  keys.TypeAhead('x');  // typed before the prompt
  display.answer = 'y';
  KeyCode got = 0;
  try {
    got = WaitKey(k);
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(got, 'y');
  EXPECT_EQ(keys.Left(), 0u);
}

}  // namespace
}  // namespace slop
