#include "shell/printmenu.h"

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/files.h"
#include "platform/printers.h"
#include "shell/printerror.h"
#include "shell/resultsfile.h"

namespace slop {

namespace {

constexpr std::size_t kPaperWidth = 80;

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// 12, 8, 4 or 0 by the blanks a line of the results file begins with.
int IndentClass(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  const std::size_t blanks = first == std::string::npos ? line.size() : first;
  if (blanks >= 12) return 12;
  if (blanks >= 8) return 8;
  if (blanks >= 4) return 4;
  return 0;
}

// The printed stream, built a line at a time and handed to the printer at each line
// end and form feed. After the first failure nothing more is sent.
class Report {
 public:
  explicit Report(Printer& p) : printer_(p) {}
  int error() const { return error_; }

  // Text at a column of the line being printed. A line that ends up wider than the
  // paper is broken at a blank and goes on at `wrapCol` (default: `col`).
  void At(int col, const std::string& text, int wrapCol = 0) {
    if (line_.empty()) wrapCol_ = wrapCol > 0 ? wrapCol : col;
    if (line_.size() < static_cast<std::size_t>(col - 1)) line_.resize(static_cast<std::size_t>(col - 1), ' ');
    line_ += text;
  }

  void EndLine() {
    std::string text;
    text.swap(line_);
    const std::size_t indent = static_cast<std::size_t>(wrapCol_ - 1);
    while (text.size() > kPaperWidth) {
      std::size_t cut = text.rfind(' ', kPaperWidth);
      if (cut == std::string::npos || cut <= indent) cut = kPaperWidth;
      const std::string head = TrimRightBlanks(std::string_view(text).substr(0, cut));
      const std::string rest = TrimLeftBlanks(std::string_view(text).substr(cut));
      Send(head + "\r\n");
      if (rest.empty()) return;
      text = std::string(indent, ' ') + rest;
    }
    Send(text + "\r\n");
  }

  void EmptyLines(int n) {
    for (int i = 0; i < n; ++i) EndLine();
  }

  // Ends the page; text still pending on the line goes out first, without a line end.
  void FormFeed() {
    Send(line_ + "\f");
    line_.clear();
  }

 private:
  void Send(const std::string& bytes) {
    if (error_ == 0) error_ = printer_.Write(bytes);
  }
  Printer& printer_;
  std::string line_;
  int wrapCol_ = 1;
  int error_ = 0;
};

void PrintLegend(Report& out) {
  out.EmptyLines(2);
  out.At(11, "The codes on each line indicate the heat code number, the");
  out.EndLine();
  out.At(11, "winning track (Blue or Gold), and the winning time in seconds.");
  out.EndLine();
  out.EmptyLines(1);
  out.FormFeed();
}

// A section's printing flag: off at every line that does not begin with a blank, on at
// the section's heading.
bool SectionFlag(bool flag, const std::string& line, bool isHeading) {
  if (line.empty() || line[0] != ' ') flag = false;
  return flag || isHeading;
}

void PrintEntrantList(Report& out, const std::vector<std::string>& lines, const std::string& dataDir) {
  bool flag = false;
  bool right = false;  // the next name goes to the right-hand column
  for (const std::string& line : lines) {
    flag = SectionFlag(flag, line, StartsWith(line, "ENTRANTS"));
    if (!flag) continue;
    switch (IndentClass(line)) {
      case 0:
        out.EmptyLines(3);
        out.At(30, dataDir + " ENTRANT LIST");
        out.EndLine();
        out.EmptyLines(1);
        right = false;
        break;
      case 4:
        if (right) out.EndLine();
        right = false;
        out.EmptyLines(2);
        out.At(10, line.substr(4));
        out.EndLine();
        break;
      case 8:
        if (!right) {
          out.At(15, TrimBlanks(line));
        } else {
          out.At(45, TrimBlanks(line));
          out.EndLine();
        }
        right = !right;
        break;
      default: break;
    }
    if (out.error() != 0) return;
  }
  out.FormFeed();
}

void PrintRaceResults(Report& out, const std::vector<std::string>& lines, const std::string& dataDir) {
  bool flag = false;
  bool groupPrinted = false;
  for (const std::string& line : lines) {
    const bool wasOn = flag;
    flag = SectionFlag(flag, line, line == "RACE RESULTS");
    if (StartsWith(line, "PERFORMANCE")) {
      flag = false;
      if (wasOn) PrintLegend(out);
    }
    if (flag) {
      switch (IndentClass(line)) {
        case 4:
          if (groupPrinted) PrintLegend(out);
          groupPrinted = true;
          out.EmptyLines(4);
          out.At(30, dataDir + "  " + TrimBlanks(line) + " RACE RESULTS");
          out.EndLine();
          out.EmptyLines(2);
          break;
        case 8:
          // Continued lines go on under the winner's name.
          out.At(1, "  " + line, 24);
          out.EndLine();
          break;
        default: break;
      }
    }
    if (out.error() != 0) return;
  }
}

// The whole results file, split into lines (CR LF or LF ends a line).
int ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string bytes;
  if (const int err = ReadWholeFile(path, bytes, std::numeric_limits<std::size_t>::max(),
                                    {.nonBlocking = false, .regularOnly = false});
      err != 0)
    return FileErrorNumber(err, true);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = next;
  }
  return 0;
}

// The Print menu.
enum class PrintChoice : int { Esc = 0, EntrantList = 1, Results = 2, ResultFileOnly = 3 };
constexpr const char* kPrintChoices = "Print Entrant List|Print Results|Generate Result File";

int SendReport(Derby& d, PrintChoice choice, const std::vector<std::string>& lines);

// One report from the results file just written: 0 or the print error number, and
// where it came from.
int PrintReport(Derby& d, PrintChoice choice, PrintFault& where) {
  std::vector<std::string> lines;
  where = PrintFault::ResultsFile;
  if (const int e = ReadLines(ResultsFilePath(d.data), lines); e != 0) return e;
  where = PrintFault::Printer;
  // A slow printer or a pipe can take its time over a report: the operator sees that
  // the program is at work, not hung.
  std::vector<ScreenCell> status;
  SaveRegion(d.kit, kRows, 1, kRows, kCols, status);
  ShowStatus(d.kit, "Printing the report, please wait . . .", attr::Working);
  d.kit.Present(true);
  const int result = SendReport(d, choice, lines);
  RestoreRegion(d.kit, kRows, 1, kRows, kCols, status);
  return result;
}

int SendReport(Derby& d, PrintChoice choice, const std::vector<std::string>& lines) {
  if (const int e = d.printer.Open(); e != 0) return e;
  Report out(d.printer);
  // The pages are in the PC's character set, like every name on them.
  const std::string heading = Utf8ToCp437(d.data.DataDir);
  if (choice == PrintChoice::EntrantList)
    PrintEntrantList(out, lines, heading);
  else
    PrintRaceResults(out, lines, heading);
  // A failed printer has already ended its job.
  if (out.error() != 0) return out.error();
  return d.printer.Close();
}

}  // namespace

void PrintMenu(Derby& d) {
  const PrintChoice choice = AskMenu<PrintChoice>(d.kit, "Print Functions", kPrintChoices);
  if (choice != PrintChoice::EntrantList && choice != PrintChoice::Results && choice != PrintChoice::ResultFileOnly)
    return;
  int error = 0;
  const std::string resultsPath = ResultsFilePath(d.data);
  if (!WriteResultsFile(d, error)) {
    PrintErrorHandler(d, error, PrintErrorExplanation(error, PrintFault::ResultsFile, d.printer, resultsPath));
    return;
  }
  if (choice == PrintChoice::ResultFileOnly) return;
  PrintFault where = PrintFault::Printer;
  if (const int e = PrintReport(d, choice, where); e != 0)
    PrintErrorHandler(d, e, PrintErrorExplanation(e, where, d.printer, resultsPath));
}

}  // namespace slop
