#pragma once
// The printers behind --printer=DEST, and the numbers print failures are reported by.
//
// A report reaches paper one of two ways here:
// - the system print spooler: the job is collected while the report is written and,
//   when it is closed, handed to `lp` on its standard input (`lp -d QUEUE` for a named
//   queue). `lp` is started from an argument vector, never through a shell. A spooler
//   that is not installed, refuses the job, exits non-zero or hangs is a print error.
// - a device or a file that receives the raw stream as it is printed (/dev/usb/lp0,
//   /dev/lp0, or a plain file, to which each job is appended like paper to a stack).
//
// After a step fails the job is over: the printer has already let go of everything it
// held, and nothing of an unfinished spooler job is handed over.
#include <chrono>
#include <memory>
#include <string>

#include "platform/printer.h"

namespace slop {

// The print error numbers the operator is shown ("Print Error  68").
namespace printerror {
constexpr int kDeviceTimeout = 24;  // the printer took no data in time
constexpr int kPrinterFault = 25;   // the printer or the spooler refused the job
constexpr int kOutOfPaper = 27;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;  // no such printer, no spooler, nobody listening
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kDiskMedia = 72;
constexpr int kAccessError = 75;
constexpr int kPathNotFound = 76;
}  // namespace printerror

// The number a failed file operation (errno `err`) is reported under. A missing name
// is "file not found" when reading and "path not found" when creating, because a new
// file can only be missing its directory.
int FileErrorNumber(int err, bool reading);

// A device or file path that receives the raw stream.
class DevicePrinter final : public Printer {
 public:
  // `timeout`: how long a device may take no data before the job fails.
  explicit DevicePrinter(std::string path, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  int Open() override;
  int Write(const std::string& bytes) override;
  int Close() override;
  std::string Destination() const override { return path_; }
  // The system's words for the last failure.
  std::string Reason() const override;

 private:
  int Fail(int number);
  // The number of a failure the system gave `err` for, which is kept for Reason.
  int Failed(int err, bool device);
  std::string path_;
  int reason_ = 0;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  bool device_ = false;  // a character device: its errors are the printer's own
};

// The system print spooler.
class SpoolerPrinter final : public Printer {
 public:
  // `queue` empty: the spooler's default destination. `program` is looked up on PATH
  // unless it holds a "/"; `timeout` bounds the wait for it to take the job.
  explicit SpoolerPrinter(std::string queue, std::string program = "lp",
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

  int Open() override;
  int Write(const std::string& bytes) override;
  int Close() override;

  // What the spooler wrote on its error output for the last job (for diagnosis).
  const std::string& Message() const { return message_; }
  bool Spooler() const override { return true; }
  std::string Destination() const override { return queue_; }
  // The first line the spooler wrote on its error output, or why it could not be run.
  std::string Reason() const override;

 private:
  int Submit();
  std::string queue_, program_;
  std::chrono::milliseconds timeout_;
  std::string job_;
  bool open_ = false;
  std::string message_;
};

// The printer named by the --printer value: "" or "lp" the spooler's default queue,
// "lp:QUEUE" a named queue, anything else a device or file path.
std::unique_ptr<Printer> MakePrinter(const std::string& dest);

}  // namespace slop
