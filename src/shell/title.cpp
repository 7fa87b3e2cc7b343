// The title page, drawn at start and behind every main menu.
#include "shell/title.h"

#include <string>

#include "platform/cp437.h"
#include "ui/bigtext.h"

namespace slop {

namespace {
constexpr const char* kSimulatedNotice = "Simulated track - no track sensors are read";
constexpr std::size_t kWidest = 78;  // inside the frame
}  // namespace

std::string ScriptTrackNotice(const std::string& file) {
  const std::string head = "Script track ", tail = " - no track sensors are read";
  const std::size_t room = kWidest - head.size() - tail.size();
  std::string shown = file;
  // Counted in characters as the page shows them; cut where a character begins.
  if (Utf8ToCp437(shown).size() > room) {
    std::size_t at = 0;
    while (at < shown.size() &&
           (Utf8ToCp437(shown.substr(at)).size() > room - 3 || (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80))
      ++at;
    shown = "..." + shown.substr(at);
  }
  return head + shown + tail;
}

void TitleScreen(Kit& k, bool simulatedTrack, const std::string& trackNotice) {
  SetColors(k, 0, 7);
  ClearScreen(k);
  ShowStatus(k, "SLOPSTER 1.0 Slopster Derby Manager", attr::Working);
  SingleFrame(k, 1, 1, 24, 80, attr::FrameLit, attr::FrameShade);
  const char* first = "SLOPSTER";
  for (int i = 0; i < 8; ++i) BlockGlyph(k, std::string(1, first[i]), 2, 7 + 5 * i, attr::Marked);
  const char* second = "DERBY";
  for (int i = 0; i < 5; ++i) BlockGlyph(k, std::string(1, second[i]), 2, 51 + 5 * i, attr::Marked);
  BlockText(k, "GRAVITY ", 18, 4, attr::Heading);
  BlockText(k, "RACEWAY", 18, 44, attr::Heading);
  // Row 23 lies between the banner and the frame, outside everything the page draws.
  if (simulatedTrack || !trackNotice.empty()) {
    // The notice names the device as typed (UTF-8); the page shows it in CP437.
    const std::string notice =
        trackNotice.empty() ? std::string(kSimulatedNotice) : Utf8ToCp437(trackNotice).substr(0, kWidest);
    FastPrint(k, notice, 23, 1 + (80 - static_cast<int>(notice.size())) / 2, attr::Text);
  }
}

}  // namespace slop
