#pragma once
// Channel 0 of the 8253 timer, as programs read it for fine timing: it counts down from 65536 at
// 1,193,182 Hz and wraps. Writing 0x00 to the mode port 0x43 latches the count; two reads of port
// 0x40 then give its low and high byte (the names in pc/services/timer.h). Programming the channel
// is not modelled: the BIOS mode stays.
// Each wrap is one tick of the BIOS's timer interrupt, so the BIOS tick count (ticks since
// midnight) and the counter read together give the time of day to a count: the channel has counted
// since the midnight before the machine started.
#include <cstdint>

#include "pc/services/timer.h"

namespace pc {

class Pit {
 public:
  static constexpr uint64_t Hertz = TimerHertz;
  static constexpr uint32_t TicksPerDay = BiosTicksPerDay;
  static constexpr uint64_t CountsPerTick = TimerCountsPerTick;

  // startHundredths: the time of day at startMicros.
  Pit(uint64_t startMicros, uint32_t startHundredths)
      : StartMicros(startMicros), StartCounts(uint64_t{startHundredths} * Hertz / 100) {}
  void WriteMode(uint8_t value, uint64_t nowMicros);
  uint8_t ReadCounter0(uint64_t nowMicros);
  // The BIOS data area's tick count at 0040:006C.
  uint32_t BiosTicks(uint64_t nowMicros) const;
  // When the tick count next moves on.
  uint64_t NextTickMicros(uint64_t nowMicros) const;

 private:
  uint64_t CountsAt(uint64_t nowMicros) const;  // since the midnight before the start
  uint16_t CountAt(uint64_t nowMicros) const;
  uint64_t StartMicros;
  uint64_t StartCounts;
  uint16_t Latched = 0;
  bool HaveLatch = false;
  bool HighByteNext = false;
};

}  // namespace pc
