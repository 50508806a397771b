#pragma once
// The scripted host's time: it moves only when the host moves it (a delay jumps to its deadline,
// a poll steps it a little so that time-outs end), so tests never wait for real time.
#include <cstdint>

namespace tonaril::test {

// The BIOS clock's tick, in which the PC's time of day moves (65536 / 1,193,182 s, rounded up): a
// wait timed by the time of day ends within a tick of its time.
constexpr uint64_t ClockTickMicros = 54'926;

class VirtualClock {
 public:
  uint64_t NowMicros() const { return Now; }
  void AdvanceTo(uint64_t micros) {
    if (micros > Now) Now = micros;
  }

 private:
  uint64_t Now = 0;
};

}  // namespace tonaril::test
