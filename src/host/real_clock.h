#pragma once
// Clocks for hosts: the real steady clock with a wakeable sleep, and a virtual clock for tests.
#include <cstdint>

namespace pc {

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
  // watchFd became readable. A precise sleep (for a delay, not for an idle poll) spins its last
  // stretch instead of waking for input then.
  bool SleepUntil(uint64_t deadlineMicros, int watchFd = -1, bool precise = false);
  // Ends the current or next sleep early. Safe from any thread and from a signal handler.
  void Wake();

 private:
  int EventFd = -1;
};

class VirtualClock {
 public:
  uint64_t NowMicros() const { return Now; }
  void AdvanceTo(uint64_t micros) {
    if (micros > Now) Now = micros;
  }
  void Advance(uint64_t micros) { Now += micros; }

 private:
  uint64_t Now = 0;
};

}  // namespace pc
