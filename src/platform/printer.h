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
};

}  // namespace slop
