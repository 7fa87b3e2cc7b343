#include "shell/printerror.h"

#include <string>

#include "platform/cp437.h"
#include "platform/printers.h"

namespace slop {

namespace {

// The numbers of the print error table in the operator's words.
std::string Meaning(int n) {
  namespace pe = printerror;
  switch (n) {
    case pe::kDeviceTimeout: return "took no data in time";
    case pe::kPrinterFault: return "printer fault";
    case pe::kOutOfPaper: return "out of paper";
    case pe::kFileNotFound: return "file not found";
    case pe::kDeviceIo: return "input/output error";
    case pe::kDiskFull: return "the disk is full";
    case pe::kBadFileName: return "bad file name";
    case pe::kTooManyFiles: return "too many files open";
    case pe::kDeviceUnavailable: return "not there";
    case pe::kPermissionDenied: return "permission denied";
    case pe::kDiskNotReady: return "no disk in the drive";
    case pe::kDiskMedia: return "disk media error";
    case pe::kAccessError: return "cannot be used";
    case pe::kPathNotFound: return "path not found";
    default: return "error " + std::to_string(n);
  }
}

// What to look at for a spooler's failure, kept whole at the end of the line.
std::string SpoolerCheck(int n) {
  if (n == printerror::kDeviceUnavailable) return "Is a print system installed? lpstat -r";
  return "Is the print system running? lpstat -r";
}

std::string SpoolerFailure(int n, const std::string& queue) {
  const std::string who = queue.empty() ? "The print system" : "Print queue " + queue;
  switch (n) {
    case printerror::kDeviceTimeout: return who + " did not take the job in time.";
    case printerror::kPrinterFault: return who + " refused the job.";
    case printerror::kDeviceUnavailable: return who + " cannot be reached.";
    default: return who + ": " + Meaning(n) + ".";
  }
}

std::string DeviceHint(int n) {
  switch (n) {
    case printerror::kDeviceTimeout: return " - is the printer on and online?";
    case printerror::kPrinterFault: return " - is the printer on and online?";
    case printerror::kOutOfPaper: return " - out of paper";
    case printerror::kDeviceUnavailable: return " - is it connected?";
    default: return {};
  }
}

}  // namespace

std::string PrintErrorExplanation(int n, PrintFault where, const Printer& printer, const std::string& resultsPath) {
  std::string text;
  if (where == PrintFault::ResultsFile) {
    text = "Results file " + resultsPath + ": " + Meaning(n);
  } else if (printer.Spooler()) {
    const std::string check = SpoolerCheck(n);
    std::string said = printer.Reason();
    if (said.empty()) said = SpoolerFailure(n, printer.Destination());
    // The check stays whole; the spooler's words give way at their start.
    const std::size_t room = kCols - 1 - check.size();
    if (said.size() > room) said = "..." + said.substr(said.size() - (room - 3));
    text = said + " " + check;
  } else {
    const std::string reason = printer.Reason();
    text = printer.Destination() + ": " + (reason.empty() ? Meaning(n) : reason) + DeviceHint(n);
  }
  text = Utf8ToCp437(text);
  if (text.size() > static_cast<std::size_t>(kCols)) text.resize(kCols);
  return text;
}

void PrintErrorHandler(Derby& d, int errorNumber, const std::string& explanation) {
  if (!explanation.empty()) ShowStatus(d.kit, explanation, attr::Error);
  const std::string number = (errorNumber >= 0 ? " " : "") + std::to_string(errorNumber);
  MenuDialog(d.kit, "Print Error " + number, "OK");
}

}  // namespace slop
