/*
 * Works out the counter and the tick count from the time each caller passes in, so nothing has to
 * run between calls. Only the latch and the low/high byte order change after construction.
 */
#include "pc/devices/pit.h"

namespace pc {

uint64_t Pit::CountsAt(uint64_t nowMicros) const {
  return StartCounts + (nowMicros - StartMicros) * Hertz / 1'000'000;
}

uint16_t Pit::CountAt(uint64_t nowMicros) const {
  // At a wrap the remainder is 0 and 65536 becomes 0 in 16 bits; one count later it gives 65535.
  return static_cast<uint16_t>(CountsPerTick - (CountsAt(nowMicros) % CountsPerTick));
}

uint32_t Pit::BiosTicks(uint64_t nowMicros) const {
  return static_cast<uint32_t>(CountsAt(nowMicros) / CountsPerTick % TicksPerDay);
}

uint64_t Pit::NextTickMicros(uint64_t nowMicros) const {
  const uint64_t next = (CountsAt(nowMicros) / CountsPerTick + 1) * CountsPerTick;
  // Rounded up, so that BiosTicks has already moved on at the returned microsecond.
  return StartMicros + ((next - StartCounts) * 1'000'000 + Hertz - 1) / Hertz;
}

void Pit::WriteMode(uint8_t value, uint64_t nowMicros) {
  // the counter latch command, channel 0 (any mode bits)
  if ((value & 0xF0) == TimerLatchCounter0) {
    Latched = CountAt(nowMicros);
    HaveLatch = true;
    HighByteNext = false;
  }
}

uint8_t Pit::ReadCounter0(uint64_t nowMicros) {
  const uint16_t count = HaveLatch ? Latched : CountAt(nowMicros);
  const uint8_t value =
      HighByteNext ? static_cast<uint8_t>(count >> 8) : static_cast<uint8_t>(count);
  // Held until the high byte is read, so that both halves come from one count.
  if (HighByteNext) HaveLatch = false;
  HighByteNext = !HighByteNext;
  return value;
}

}  // namespace pc
