#pragma once
// The track on three GPIO lines (a single-board computer's header, or a USB bridge that
// the kernel exposes as a GPIO chip), read through the kernel's GPIO character device.
// Where the chip delivers edge events, the kernel timestamps each edge as it sees it
// and those timestamps time the heat; a chip without edge events is polled like the
// parallel port and the heat is timed by the clock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/track/track.h"

namespace slop {

// The three switches, in the order the option names their lines.
enum GpioRole { kGpioGate = 0, kGpioBlue = 1, kGpioGold = 2 };

// How many events the kernel keeps waiting on one line; when its queue is full it
// drops the newest.
constexpr int kGpioQueueDepth = 16;

struct GpioLineChoice {
  unsigned offset = 0;
  bool inverted = false;  // the line reads active when its switch is open
};

// What --track=gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]] asks for.
struct GpioTrackChoice {
  std::string chip = "gpiochip0";
  std::array<GpioLineChoice, 3> lines{{{17, false}, {27, false}, {22, false}}};
  std::int64_t tieNs = 100'000;  // finishes closer than this are a tie
};

// Reads the text after "gpio" (empty, or ":CHIP..."). On a malformed option answers
// false with `error` saying what is wrong.
bool ParseGpioChoice(const std::string& text, GpioTrackChoice& choice, std::string& error);

// One edge the kernel saw on one of the three lines, with its timestamp.
struct GpioEvent {
  int line = 0;  // a GpioRole
  std::int64_t ns = 0;
};

// What is asked of the kernel for the three lines.
struct GpioRequest {
  std::array<unsigned, 3> offsets{};
  // A line is active when pulled low (its switch closed to ground), unless inverted.
  std::array<bool, 3> activeLow{};
  bool pullUp = true;
  bool bothEdges = true;  // false: plain inputs, for a chip without edge events
};

// The GPIO chip's operations, kept apart so the track logic is testable without a chip.
// Each answers 0 or an errno value.
class GpioDevice {
 public:
  virtual ~GpioDevice() = default;
  // `chip`: a name (gpiochip0), a number, a path or a chip label.
  virtual int Open(const std::string& chip) = 0;
  virtual std::string ChipName() = 0;
  virtual unsigned LineCount() = 0;
  // Requests the three lines; on failure nothing stays held and `failedLine` is the
  // role of the line that was refused.
  virtual int Request(const GpioRequest& request, int& failedLine) = 0;
  // The program holding a line another program has requested, or empty.
  virtual std::string LineHolder(unsigned offset) = 0;
  // The lines' logical values (true = active).
  virtual int ReadValues(std::array<bool, 3>& active) = 0;
  // Appends the events waiting on the lines, without blocking.
  virtual int ReadEvents(std::vector<GpioEvent>& events) = 0;
  // Fills `fds` (room for 3) with the descriptors that turn readable when an event
  // waits; answers how many (none: the chip cannot be waited on).
  virtual int EventDescriptors(int* /*fds*/) { return 0; }
  // Releases the lines and closes the chip.
  virtual void Release() = 0;
};

// The status byte from the lines' logical values.
std::uint8_t GpioStatus(const std::array<bool, 3>& active);

class GpioTrack final : public Track {
 public:
  GpioTrack(std::unique_ptr<GpioDevice> device, Clock& clock);
  ~GpioTrack() override;
  // Opens the chip and requests the lines, with edge events where the chip has them.
  // On failure answers false with a message naming the chip, the line and the reason.
  bool Start(const GpioTrackChoice& choice, std::string& error);
  // Which lines are in use and how heats are timed, for the start.
  std::string Notice() const;
  bool EdgeEvents() const { return edges_; }

  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return false; }
  void PrepareHeat() override;
  bool MeasuredHeat(HeatTiming& timing) override;
  void StopHeat() override;
  const char* Trouble() override;
  // With edge events the ready wait sleeps on the lines' events and the gate opens at
  // its edge's timestamp; without, the lines are read at a steady pace.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  bool GateEdge(std::int64_t& ns, std::int64_t& boundNs) override;
  bool HoldsFinishes() const override { return edges_; }

  // How long a finish seen on its line may wait for its edge event, and how long past
  // the tie window the first finish waits for the other lane's edge to arrive.
  static constexpr std::int64_t kEventWaitNs = 20'000'000;
  static constexpr std::int64_t kTieMarginNs = 1'000'000;
  // Edges kept a line for one heat; further ones are bounce and can only be later.
  static constexpr std::size_t kKeptEdges = 64;
  // Gate edges closer together than this are one bounce of the contact.
  static constexpr std::int64_t kBounceNs = 10'000'000;

 private:
  enum Phase { Idle, Armed, Running, Done };
  int TakeEvents();
  void SawReady();
  std::int64_t GateOpening() const;
  void Forget();
  std::uint8_t Decide(std::uint8_t values, std::int64_t before, std::int64_t now);

  std::unique_ptr<GpioDevice> device_;
  Clock& clock_;
  GpioTrackChoice choice_;
  bool held_ = false, edges_ = false;
  std::string trouble_;
  std::vector<GpioEvent> incoming_;

  Phase phase_ = Idle;
  std::array<std::vector<std::int64_t>, 3> edgesNs_;  // in the order the kernel saw them
  std::size_t readyMark_ = 0;                         // the gate's edges taken before READY was last read
  std::int64_t edgeSeenAt_ = -1;                      // clock when the first finish edge was taken
  std::int64_t valueSeenAt_ = -1;                     // clock when a finish line first read active
  // Clock readings: from before the last read that saw READY to after the first that
  // saw the gate open, and from before the last read that saw both finishes clear.
  std::int64_t gateLo_ = 0, gateHi_ = 0, finishLo_ = 0;
  bool measured_ = false;
  HeatTiming timing_;
};

}  // namespace slop
