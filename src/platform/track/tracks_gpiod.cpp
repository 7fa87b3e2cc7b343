// The GPIO chip through libgpiod 1.x. The library is loaded when a GPIO track is asked
// for rather than linked, so the program (and its package) does not need it on the many
// machines that have a parallel port or race on the simulated track; its soname
// libgpiod.so.2 is the 1.x interface, so a system with only the incompatible 2.x
// library gets a clear message instead of a program that cannot start.
#include <cerrno>

#include "platform/track/tracks_gpiod.h"

#ifdef SLOPSTER_HAVE_GPIO
#include <dlfcn.h>
#include <gpiod.h>
#include <poll.h>
#endif

namespace slop {

#ifdef SLOPSTER_HAVE_GPIO

namespace {

// The entry points of libgpiod that the track uses, found at run time.
struct GpiodLib {
  decltype(&::gpiod_chip_open) chip_open = nullptr;
  decltype(&::gpiod_chip_open_by_label) chip_open_by_label = nullptr;
  decltype(&::gpiod_chip_close) chip_close = nullptr;
  decltype(&::gpiod_chip_name) chip_name = nullptr;
  decltype(&::gpiod_chip_num_lines) chip_num_lines = nullptr;
  decltype(&::gpiod_chip_get_line) chip_get_line = nullptr;
  decltype(&::gpiod_line_request) line_request = nullptr;
  decltype(&::gpiod_line_release) line_release = nullptr;
  decltype(&::gpiod_line_update) line_update = nullptr;
  decltype(&::gpiod_line_consumer) line_consumer = nullptr;
  decltype(&::gpiod_line_get_value) line_get_value = nullptr;
  decltype(&::gpiod_line_event_get_fd) line_event_get_fd = nullptr;
  decltype(&::gpiod_line_event_read_fd_multiple) line_event_read_fd_multiple = nullptr;

  static const GpiodLib* Get(std::string& error) {
    static const GpiodLib lib = Load();
    if (lib.chip_open == nullptr) {
      error = "the GPIO library libgpiod.so.2 (libgpiod 1.x, Debian's libgpiod2) is not installed";
      return nullptr;
    }
    return &lib;
  }

 private:
  static GpiodLib Load() {
    GpiodLib lib;
    void* handle = ::dlopen("libgpiod.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return lib;
    bool all = true;
    all = Find(handle, "gpiod_chip_open", lib.chip_open) && all;
    all = Find(handle, "gpiod_chip_open_by_label", lib.chip_open_by_label) && all;
    all = Find(handle, "gpiod_chip_close", lib.chip_close) && all;
    all = Find(handle, "gpiod_chip_name", lib.chip_name) && all;
    all = Find(handle, "gpiod_chip_num_lines", lib.chip_num_lines) && all;
    all = Find(handle, "gpiod_chip_get_line", lib.chip_get_line) && all;
    all = Find(handle, "gpiod_line_request", lib.line_request) && all;
    all = Find(handle, "gpiod_line_release", lib.line_release) && all;
    all = Find(handle, "gpiod_line_update", lib.line_update) && all;
    all = Find(handle, "gpiod_line_consumer", lib.line_consumer) && all;
    all = Find(handle, "gpiod_line_get_value", lib.line_get_value) && all;
    all = Find(handle, "gpiod_line_event_get_fd", lib.line_event_get_fd) && all;
    all = Find(handle, "gpiod_line_event_read_fd_multiple", lib.line_event_read_fd_multiple) && all;
    if (!all) lib = GpiodLib{};
    return lib;  // the library stays loaded for the whole run
  }
  template <typename Fn>
  static bool Find(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    return fn != nullptr;
  }
};

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

class GpiodDevice final : public GpioDevice {
 public:
  explicit GpiodDevice(const GpiodLib& lib) : lib_(lib) {}
  ~GpiodDevice() override { Release(); }

  int Open(const std::string& chip) override {
    std::string path = chip;
    if (chip.find('/') == std::string::npos) path = AllDigits(chip) ? "/dev/gpiochip" + chip : "/dev/" + chip;
    errno = 0;
    chip_ = lib_.chip_open(path.c_str());
    if (chip_ == nullptr && errno == ENOENT && chip.find('/') == std::string::npos) {
      // Not a device name: perhaps the chip's label.
      chip_ = lib_.chip_open_by_label(chip.c_str());
      if (chip_ == nullptr) errno = ENOENT;
    }
    if (chip_ == nullptr) return errno != 0 ? errno : ENODEV;
    return 0;
  }
  std::string ChipName() override {
    const char* name = chip_ != nullptr ? lib_.chip_name(chip_) : nullptr;
    return name != nullptr ? name : "?";
  }
  unsigned LineCount() override { return chip_ != nullptr ? lib_.chip_num_lines(chip_) : 0; }

  int Request(const GpioRequest& request, int& failedLine) override {
    ReleaseLines();
    for (int role = 0; role < 3; ++role) {
      const auto r = static_cast<std::size_t>(role);
      failedLine = role;
      errno = 0;
      gpiod_line* line = lib_.chip_get_line(chip_, request.offsets[r]);
      if (line == nullptr) return Fail();
      gpiod_line_request_config config{};
      config.consumer = "slopster";
      config.request_type =
          request.bothEdges ? GPIOD_LINE_REQUEST_EVENT_BOTH_EDGES : GPIOD_LINE_REQUEST_DIRECTION_INPUT;
      config.flags = RequestFlags(request, r);
      if (lib_.line_request(line, &config, 0) != 0) return Fail();
      lines_[r] = line;
      if (request.bothEdges) {
        fds_[r].fd = lib_.line_event_get_fd(line);
        fds_[r].events = POLLIN;
        if (fds_[r].fd < 0) return Fail();
      }
    }
    events_ = request.bothEdges;
    return 0;
  }

  std::string LineHolder(unsigned offset) override {
    gpiod_line* line = chip_ != nullptr ? lib_.chip_get_line(chip_, offset) : nullptr;
    if (line == nullptr) return {};
    lib_.line_update(line);
    const char* consumer = lib_.line_consumer(line);
    return consumer != nullptr ? consumer : "";
  }

  int ReadValues(std::array<bool, 3>& active) override {
    for (std::size_t r = 0; r < 3; ++r) {
      const int value = lib_.line_get_value(lines_[r]);
      if (value < 0) return errno != 0 ? errno : EIO;
      active[r] = value == 1;
    }
    return 0;
  }

  int ReadEvents(std::vector<GpioEvent>& events) override {
    if (!events_) return 0;
    // One poll for the three lines answers at once when nothing is waiting, which is
    // nearly every time the wait loops read.
    const int ready = ::poll(fds_.data(), fds_.size(), 0);
    if (ready < 0) return errno == EINTR ? 0 : errno;
    if (ready == 0) return 0;
    for (std::size_t r = 0; r < 3; ++r) {
      if ((fds_[r].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return ENODEV;
      if ((fds_[r].revents & POLLIN) == 0) continue;
      std::array<gpiod_line_event, kGpioQueueDepth> got{};
      const int n = lib_.line_event_read_fd_multiple(fds_[r].fd, got.data(), got.size());
      if (n < 0) return errno != 0 ? errno : EIO;
      for (int i = 0; i < n; ++i) {
        const timespec& ts = got[static_cast<std::size_t>(i)].ts;
        events.push_back({static_cast<int>(r), static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec});
      }
    }
    return 0;
  }

  int EventDescriptors(int* fds) override {
    if (!events_) return 0;
    for (std::size_t r = 0; r < 3; ++r) fds[r] = fds_[r].fd;
    return 3;
  }

  void Release() override {
    ReleaseLines();
    if (chip_ != nullptr) lib_.chip_close(chip_);
    chip_ = nullptr;
  }

  static int RequestFlags(const GpioRequest& request, std::size_t role) {
    int flags = 0;
    if (request.activeLow[role]) flags |= GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW;
    if (request.pullUp) flags |= GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_UP;
    return flags;
  }

 private:
  // Answers the errno of the call that failed, with every line released.
  int Fail() {
    const int error = errno != 0 ? errno : EIO;
    ReleaseLines();
    return error;
  }
  void ReleaseLines() {
    for (auto& line : lines_) {
      if (line != nullptr) lib_.line_release(line);
      line = nullptr;
    }
    for (auto& fd : fds_) fd = pollfd{-1, 0, 0};
    events_ = false;
  }

  const GpiodLib& lib_;
  gpiod_chip* chip_ = nullptr;
  std::array<gpiod_line*, 3> lines_{};
  std::array<pollfd, 3> fds_{{{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}};
  bool events_ = false;
};

}  // namespace

std::unique_ptr<GpioDevice> MakeGpiodDevice(std::string& error) {
  const GpiodLib* lib = GpiodLib::Get(error);
  if (lib == nullptr) return nullptr;
  return std::make_unique<GpiodDevice>(*lib);
}

#else

std::unique_ptr<GpioDevice> MakeGpiodDevice(std::string& error) {
  error = "GPIO support is not built in (this slopster was built without libgpiod 1.x)";
  return nullptr;
}

#endif

}  // namespace slop
