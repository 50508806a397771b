#pragma once
// Channel 0 of the 8253 timer, as programs read it for fine timing: it counts down from 65536 at
// 1,193,182 Hz and wraps. Writing 0x00 to the mode port 0x43 latches the count; two reads of port
// 0x40 then give its low and high byte. Programming the channel is not modelled: the BIOS mode stays.
#include <cstdint>

namespace pc {

class Pit {
 public:
  static constexpr uint64_t Hertz = 1'193'182;

  explicit Pit(uint64_t startMicros) : StartMicros(startMicros) {}
  void WriteMode(uint8_t value, uint64_t nowMicros);
  uint8_t ReadCounter0(uint64_t nowMicros);

 private:
  uint16_t CountAt(uint64_t nowMicros) const;
  uint64_t StartMicros;
  uint16_t Latched = 0;
  bool HaveLatch = false;
  bool HighByteNext = false;
};

}  // namespace pc
