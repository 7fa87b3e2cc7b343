#include "shell/resultsfile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/atomicfile.h"
#include "platform/printers.h"
#include "shell/printmenu.h"

namespace slop {

namespace {

constexpr char kCredit[] = "the Slopster developers";

// A text at a column of a fresh line, ended with CR LF.
std::string At(int col, const std::string& text) {
  return std::string(static_cast<std::size_t>(col - 1), ' ') + text + "\r\n";
}

std::string VictoriesLine(int count) { return At(9, "VICTORIES: " + std::to_string(count) + " "); }

std::string AverageLine(std::int64_t sumMs, int count) { return At(9, "AVERAGE TIME: " + AverageText(sumMs, count)); }

void ShowProgress(Kit& k, const std::string& text) {
  ShowStatus(k, text, attr::Working);
  k.Present(false);
}

}  // namespace

std::string ResultsFilePath(const DerbyData& d) { return d.DataDir + ".txt"; }

bool WriteResultsFile(Derby& d, int& errorNumber) {
  errorNumber = 0;
  DerbyData& data = d.data;
  Kit& k = d.kit;
  std::string out;
  out += "Slopster Derby Results File\r\n";
  out += std::string("SLOPSTER v1.0 by ") + kCredit + "\r\n";
  out += "\r\n\r\n\r\n";
  out += "ENTRANTS\r\n";

  ShowProgress(k, "Entrants...");
  for (int g = 1; g <= data.GroupCount; ++g) {
    data.CurrentGroup = static_cast<std::int16_t>(g);
    out += At(5, FieldText(data.GroupName(g)));
    const int entrants = CountEntrants(data, g);
    for (int slot = 1; slot <= entrants; ++slot) out += At(9, FullName(data, g, slot));
  }

  LaneSummary lanes;
  out += "RACE RESULTS\r\n";
  for (int g = 1; g <= data.GroupCount; ++g) {
    data.CurrentGroup = static_cast<std::int16_t>(g);
    ShowProgress(k, FieldTrimRight(data.GroupName(g)) + " race results...");
    out += At(5, FieldText(data.GroupName(g)));
    std::array<HeatRecord, kHeats + 1> records{};
    std::array<bool, kHeats + 1> saved{};
    for (int n = 1; n <= kHeats; ++n) {
      data.CurrentHeat = static_cast<std::int16_t>(n);
      HeatRecord& r = records[static_cast<std::size_t>(n)];
      std::string why;
      const RecordState state = ReadHeatRecord(HeatRecordPath(data, g, n), r, why);
      if (state == RecordState::Unreadable) {
        errorNumber = FileErrorNumber(why, true);
        return false;
      }
      if (state != RecordState::Found) continue;
      saved[static_cast<std::size_t>(n)] = true;
      std::string line = std::string(8, ' ') + HeatCode(n, r);
      if (line.size() < 21) line.resize(21, ' ');
      out += line + r.Winner() + " defeated " + r.Loser() + "\r\n";
      lanes.Add(r);
    }
    // The final is heat 50 when the last stage was needed, else heat 44; third place
    // comes from the heat before it (49, else 43).
    const int finalHeat = saved[50] ? 50 : saved[44] ? 44 : 0;
    if (finalHeat != 0) {
      const HeatRecord& r = records[static_cast<std::size_t>(finalHeat)];
      out += At(9, "[ FINISH 1 ] " + r.Winner() + " won FIRST PLACE");
      out += At(9, "[ FINISH 2 ] " + r.Loser() + " won SECOND PLACE");
    }
    const int third = saved[49] ? 49 : saved[43] ? 43 : 0;
    if (third != 0)
      out += At(9, "[ FINISH 3 ] " + records[static_cast<std::size_t>(third)].Loser() + " won THIRD PLACE");
  }

  ShowProgress(k, "Overall track performance....");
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

  // Written whole or not at all: a failure keeps the last good results file.
  const std::string why = ReplaceFile(ResultsFilePath(data), out);
  if (!why.empty()) {
    errorNumber = FileErrorNumber(why, false);
    return false;
  }
  return true;
}

bool WriteResultsFile(Derby& d) {
  int errorNumber = 0;
  if (WriteResultsFile(d, errorNumber)) return true;
  PrintErrorHandler(d, errorNumber);
  return false;
}

}  // namespace slop
