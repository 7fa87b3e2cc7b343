#pragma once
// A gpio-sim chip of the running kernel, made through configfs, whose switches a test
// pulls through sysfs as the track's switches would pull its lines.
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace slop::test {

inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

inline std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

inline bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char* kSimConfig = "/sys/kernel/config/gpio-sim";

// A simulated chip of eight lines, taken down again at the end of the test.
class SimChip {
 public:
  // Empty, or why no chip can be made here.
  static std::string Unavailable() {
    if (::geteuid() != 0) return "making a gpio-sim chip through configfs needs root";
    if (!IsDirectory(kSimConfig)) return std::string("this kernel has no gpio-sim (no ") + kSimConfig + ")";
    return {};
  }
  bool Create(std::string& why) {
    static int made = 0;
    dir_ = std::string(kSimConfig) + "/slopster-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    if (::mkdir(dir_.c_str(), 0755) != 0 || ::mkdir((dir_ + "/bank0").c_str(), 0755) != 0) {
      why = "cannot make a gpio-sim chip under " + std::string(kSimConfig);
      return false;
    }
    label = "track-" + std::to_string(made);
    if (!WriteText(dir_ + "/bank0/num_lines", "8") || !WriteText(dir_ + "/bank0/label", label) ||
        !WriteText(dir_ + "/live", "1")) {
      why = "cannot bring the gpio-sim chip live";
      return false;
    }
    live_ = true;
    chip = ReadLine(dir_ + "/bank0/chip_name");
    device_ = ReadLine(dir_ + "/dev_name");
    if (chip.empty() || device_.empty()) {
      why = "the live gpio-sim chip has no name";
      return false;
    }
    return true;
  }
  ~SimChip() {
    if (dir_.empty()) return;
    if (live_) WriteText(dir_ + "/live", "0");
    ::rmdir((dir_ + "/bank0").c_str());
    ::rmdir(dir_.c_str());
  }
  SimChip() = default;
  SimChip(const SimChip&) = delete;
  SimChip& operator=(const SimChip&) = delete;

  // Closes (pulls to ground) or opens the switch on a line.
  bool Switch(unsigned line, bool closed) const {
    return WriteText("/sys/devices/platform/" + device_ + "/" + chip + "/sim_gpio" + std::to_string(line) + "/pull",
                     closed ? "pull-down" : "pull-up");
  }
  // Who holds the line, as the kernel reports it: empty when nobody does.
  std::string Holder(unsigned line) const {
    const int fd = ::open(("/dev/" + chip).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "?";
    gpio_v2_line_info info{};
    info.offset = line;
    const int rc = ::ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &info);
    ::close(fd);
    if (rc != 0) return "?";
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0) return {};
    return info.consumer[0] != '\0' ? info.consumer : "(unnamed)";
  }

  std::string chip, label;

 private:
  std::string dir_, device_;
  bool live_ = false;
};

}  // namespace slop::test
