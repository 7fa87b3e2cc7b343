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
  bool Refused() const { return refused_; }
  // True once the thread was raised but its scheduling group could not be, where the
  // kernel shares the processor between sessions first: the raise then orders the
  // program only against the work of its own session.
  bool GroupRefused() const { return groupRefused_; }
  // The nice value the timing loops last ran at.
  int LoopNice() const { return loopNice_; }

 protected:
  // For a Raise that raised the thread but not its scheduling group.
  void NoteGroupRefused() { groupRefused_ = true; }

 private:
  // What the timing loops found is noted as they raise and lower the priority.
  friend class RaisedPriority;
  bool refused_ = false;
  bool groupRefused_ = false;
  int loopNice_ = 0;
};

// setpriority() on the calling thread, within the limits of cap_sys_nice and
// RLIMIT_NICE. Where the kernel groups processes by session (autogroup), the session's
// group is raised to the same nice as well, and put back with the thread: otherwise a
// busy process in another session (a service, an SSH login) shares the processor with
// the whole of this one, whatever the thread's nice.
class ThreadPriority final : public Priority {
 public:
  // `autogroup`: the process's autogroup file; `enabled`: the switch that says whether
  // the kernel groups by session.
  explicit ThreadPriority(const char* autogroup = "/proc/self/autogroup",
                          const char* enabled = "/proc/sys/kernel/sched_autogroup_enabled")
      : autogroup_(autogroup), enabled_(enabled) {}
  bool Raise(int& before) override;
  void Restore(int before) override;
  int Current() override;
  // The autogroup's nice now, or false where there is none to read.
  bool GroupNice(int& nice) const;

 private:
  bool SetGroupNice(int nice) const;
  const char* autogroup_;
  const char* enabled_;
  bool groupRaised_ = false;
  int groupBefore_ = 0;
};

// The program's one instance. What it raises and puts back, the thread's nice and its
// session group's, belongs to the whole program: a second instance would take the
// first one's raised value for the one to go back to, and an end by a signal
// (PutBackSessionGroup) would not find the group this one raised. The track test reads
// here what the timing loops met, wherever they ran.
Priority& TimingPriority();

// Puts a raised session group back at once: for an end by a signal, which leaves the
// timing loops without unwinding them (the group outlives the program, in the shell's
// session).
void PutBackSessionGroup();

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
