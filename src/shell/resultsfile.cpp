#include "shell/resultsfile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/files/files.h"
#include "platform/printers.h"
#include "shell/printerror.h"

namespace slop {

namespace {

constexpr char kCredit[] = "the Slopster developers";

// A text at a column of a fresh line, ended with CR LF.
std::string At(int col, const std::string& text) {
  return std::string(static_cast<std::size_t>(col - 1), ' ') + text + "\r\n";
}

std::string VictoriesLine(int count) { return At(9, "VICTORIES: " + std::to_string(count) + " "); }

std::string AverageLine(std::int64_t sumMs, int count) { return At(9, "AVERAGE TIME: " + AverageText(sumMs, count)); }

// A record edited by hand may hold control bytes: in the file they would move the
// printer's head or split a line. They show as blanks, as they do in names.
std::string Blanked(std::string text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  return text;
}

void ShowProgress(Kit& k, const std::string& text) {
  ShowStatus(k, text, attr::Working);
  k.Present(false);
}

}  // namespace

std::string ResultsFilePath(const DerbyData& d) { return d.DataDir + ".txt"; }

std::string ResultsText(const DerbyData& data, const std::vector<SavedHeats>& heats) {
  std::string out;
  out += "Slopster Derby Results File\r\n";
  out += std::string("SLOPSTER v1.0 by ") + kCredit + "\r\n";
  out += "\r\n\r\n\r\n";
  out += "ENTRANTS\r\n";
  for (int g = 1; g <= data.GroupCount; ++g) {
    out += At(5, FieldText(data.GroupName(g)));
    const int entrants = CountEntrants(data, g);
    for (int slot = 1; slot <= entrants; ++slot) out += At(9, FullName(data, g, slot));
  }

  LaneSummary lanes;
  out += "RACE RESULTS\r\n";
  for (int g = 1; g <= data.GroupCount; ++g) {
    out += At(5, FieldText(data.GroupName(g)));
    const SavedHeats& group = heats[static_cast<std::size_t>(g)];
    const auto& records = group.records;
    const auto& saved = group.saved;
    for (int n = 1; n <= kHeats; ++n) {
      if (!saved[static_cast<std::size_t>(n)]) continue;
      const HeatRecord& r = records[static_cast<std::size_t>(n)];
      std::string line = std::string(8, ' ') + HeatCode(n, r);
      if (line.size() < 21) line.resize(21, ' ');
      out += Blanked(line + r.Winner() + " defeated " + r.Loser()) + "\r\n";
      lanes.Add(r);
    }
    // The final is heat 50 when the last stage was needed, else heat 44; third place
    // comes from the heat before it (49, else 43).
    const int finalHeat = saved[50] ? 50 : saved[44] ? 44 : 0;
    if (finalHeat != 0) {
      const HeatRecord& r = records[static_cast<std::size_t>(finalHeat)];
      out += At(9, "[ FINISH 1 ] " + Blanked(r.Winner()) + " won FIRST PLACE");
      out += At(9, "[ FINISH 2 ] " + Blanked(r.Loser()) + " won SECOND PLACE");
    }
    const int third = saved[49] ? 49 : saved[43] ? 43 : 0;
    if (third != 0)
      out += At(9, "[ FINISH 3 ] " + Blanked(records[static_cast<std::size_t>(third)].Loser()) + " won THIRD PLACE");
  }

  out += "PERFORMANCE SUMMARY\r\n";
  out += At(5, "BLUE TRACK");
  out += VictoriesLine(lanes.blue.victories);
  if (lanes.blue.victories > 0) out += AverageLine(lanes.blue.timeSumMs, lanes.blue.victories);
  out += At(5, "GOLD TRACK");
  out += VictoriesLine(lanes.gold.victories);
  if (lanes.gold.victories > 0) out += AverageLine(lanes.gold.timeSumMs, lanes.gold.victories);
  out += At(5, "OVERALL");
  out += VictoriesLine(lanes.blue.victories + lanes.gold.victories);
  if (lanes.overallCount > 0) out += AverageLine(lanes.overallSumMs, lanes.overallCount);
  return out;
}

bool WriteResultsFile(Derby& d, int& errorNumber) {
  errorNumber = 0;
  DerbyData& data = d.data;
  Kit& k = d.kit;

  ShowProgress(k, "Entrants...");
  for (int g = 1; g <= data.GroupCount; ++g) data.CurrentGroup = static_cast<std::int16_t>(g);

  std::vector<SavedHeats> heats(static_cast<std::size_t>(data.GroupCount) + 1);
  for (int g = 1; g <= data.GroupCount; ++g) {
    data.CurrentGroup = static_cast<std::int16_t>(g);
    ShowProgress(k, FieldTrimRight(data.GroupName(g)) + " race results...");
    SavedHeats& group = heats[static_cast<std::size_t>(g)];
    for (int n = 1; n <= kHeats; ++n) {
      data.CurrentHeat = static_cast<std::int16_t>(n);
      int why = 0;
      const RecordState state =
          ReadHeatRecord(HeatRecordPath(data, g, n), group.records[static_cast<std::size_t>(n)], why);
      if (state == RecordState::Unreadable) {
        errorNumber = FileErrorNumber(why, true);
        return false;
      }
      group.saved[static_cast<std::size_t>(n)] = state == RecordState::Found;
    }
  }

  ShowProgress(k, "Overall track performance....");
  // Written whole or not at all: a failure keeps the last good results file.
  if (const int why = ReplaceFile(ResultsFilePath(data), ResultsText(data, heats)); why != 0) {
    errorNumber = FileErrorNumber(why, false);
    return false;
  }
  return true;
}

bool WriteResultsFile(Derby& d) {
  int errorNumber = 0;
  if (WriteResultsFile(d, errorNumber)) return true;
  PrintErrorHandler(d, errorNumber,
                    PrintErrorExplanation(errorNumber, PrintFault::ResultsFile, d.printer, ResultsFilePath(d.data)));
  return false;
}

}  // namespace slop
