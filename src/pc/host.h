#pragma once
// The host's side of the emulated PC: what the machine needs from the real computer (or from a
// test).
#include <cstdint>

namespace pc {

enum class WaitKind : uint8_t {
  Delay,  // the program blocks until a deadline (a played note, a beep)
  Idle,   // the program has nothing to do until input arrives or the deadline
};

class Host {
 public:
  virtual ~Host() = default;
  // Microseconds on the host's steady clock (real or virtual).
  virtual uint64_t NowMicros() = 0;
  // Called on the program's thread whenever the program waits. Returns at the deadline or earlier,
  // as soon as input for the PC arrives. The host renders and feeds devices here.
  virtual void Wait(uint64_t deadlineMicros, WaitKind kind) = 0;
  // Local time of day in hundredths of a second when the machine was built (0..8'639'999).
  virtual uint32_t StartTimeOfDay() { return 12u * 60 * 60 * 100; }
  virtual void SpeakerTone(uint32_t /*hz*/) {}
  virtual void SpeakerOff() {}
};

}  // namespace pc
