#pragma once
// The scripted host's time: it moves only when the host moves it (a delay jumps to its deadline,
// a poll steps it a little so that time-outs end), so tests never wait for real time.
#include <cstdint>

namespace tonaril::test {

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
