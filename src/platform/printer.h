#pragma once
// Where printed reports go. A job is opened, written and closed; each step answers
// 0 or a print error number of the report code's table.
#include <string>

namespace slop {

class Printer {
 public:
  virtual ~Printer() = default;
  virtual int Open() = 0;
  virtual int Write(const std::string& bytes) = 0;
  // Ends the job and hands it over; answers the error if the destination refused it.
  virtual int Close() = 0;

  // For the operator's explanation of a failure: whether the reports go to the system
  // print spooler, where they go ("" for its default destination, a queue's name, or a
  // path), and what the destination said of the last failure ("" when nothing).
  virtual bool Spooler() const { return false; }
  virtual std::string Destination() const { return {}; }
  virtual std::string Reason() const { return {}; }
};

}  // namespace slop
