#pragma once
// The scheduling priority of the timing loops. A busy computer delays a loop at the
// ordinary priority by milliseconds; at nice -20 it is seldom delayed at all. No
// real-time class: the kernel throttles a spinning real-time task for 50 ms of every
// second.
namespace slop {

class Priority {
 public:
  virtual ~Priority() = default;
  // Raises the calling thread as far as permitted, nice -20 at best. Answers false and
  // leaves the priority alone when no raise is permitted; `before` is the nice value
  // to go back to either way.
  virtual bool Raise(int& before) = 0;
  // Goes back to the nice value `before` (lowering a priority is always permitted).
  virtual void Restore(int before) = 0;
  // The calling thread's nice value now.
  virtual int Current() = 0;

  // True once a raise has been refused in this run.
  bool refused = false;
  // The nice value the timing loops last ran at.
  int loopNice = 0;
};

// setpriority() on the calling thread, within the limits of cap_sys_nice and
// RLIMIT_NICE.
class ThreadPriority final : public Priority {
 public:
  bool Raise(int& before) override;
  void Restore(int before) override;
  int Current() override;
};

// The program's one instance.
Priority& TimingPriority();

// Holds the raised priority for a scope (the ready wait and the counting loop) and
// lowers it again for anything that waits for the operator in between.
class RaisedPriority {
 public:
  explicit RaisedPriority(Priority& p);
  ~RaisedPriority() { Lower(); }
  RaisedPriority(const RaisedPriority&) = delete;
  RaisedPriority& operator=(const RaisedPriority&) = delete;
  void Lower();
  void Raise();

 private:
  Priority& priority_;
  int before_ = 0;
  bool raised_ = false;
};

}  // namespace slop
