// The heat record reader and what the results file makes of a record: any bytes give
// six lines, a heat code and a time value without fault, the six lines save and read
// back unchanged, and averages stay six characters.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzkit.h"
#include "model/heatrecord.h"
#include "shell/resultsfile.h"

using slop::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = slop::fuzz::ScratchDir() + "/CUBS____.#05";
  slop::fuzz::PutFile(path, data, size);

  slop::HeatRecord record;
  int error = 0;
  Check(slop::ReadHeatRecord(path, record, error) == slop::RecordState::Found, "record file not found");
  if (size <= 64 * 1024) Check(record == slop::ParseHeatRecord(bytes), "file and bytes read differently");
  for (const std::string& line : record.line) Check(line.find('\n') == std::string::npos, "line holds a line end");

  const std::string code = slop::HeatCode(7, record);
  Check(code.rfind("[07:", 0) == 0 && code.back() == ']', "heat code malformed");
  const char lane = slop::WinningLane(record);
  Check(lane == 'B' || lane == 'G' || lane == '-', "lane letter");

  const std::int64_t ms = slop::TimeMs(record.Time());
  Check(ms >= -slop::kMaxTimeMs && ms <= slop::kMaxTimeMs, "time value out of range");
  // As many heats as a count can hold, each with this time.
  const std::string average = slop::AverageText(ms * 32767, 32767);
  Check(average == slop::AverageText(ms, 1), "average of equal times is not the time");
  Check(average.size() == 6 && average[2] == '.', "average not six characters");

  // Whatever was read is saved and read back unchanged, so a resumed race offers the
  // same record again.
  Check(slop::SaveHeatRecord(path, record) == 0, "record not saved");
  slop::HeatRecord back;
  Check(slop::ReadHeatRecord(path, back, error) == slop::RecordState::Found, "saved record not found");
  Check(back == record, "record changed by a save and read");
  return 0;
}
