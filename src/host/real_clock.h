#pragma once
// The real steady clock with a wakeable sleep: the time the host runs the PC on.
#include <cstdint>

namespace host {

class RealClock {
 public:
  RealClock();
  ~RealClock();
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  uint64_t NowMicros() const;
  // A timed sleep can overshoot by a fraction of a millisecond, more on a busy or virtual machine;
  // a precise sleep ends with a short spin of at most this long so that it ends when it is due.
  static constexpr uint64_t PreciseSpinMicros = 1500;

  // Sleeps until the deadline, a Wake, or input on watchFd (when it is not -1). Returns true when
  // watchFd became readable. A precise sleep (for a delay, not for an idle wait) spins its last
  // stretch instead of waking for input then.
  bool SleepUntil(uint64_t deadlineMicros, int watchFd = -1, bool precise = false);
  // Ends the current or next sleep early. Safe from any thread and from a signal handler.
  void Wake();

 private:
  int EventFd = -1;
};

}  // namespace host
