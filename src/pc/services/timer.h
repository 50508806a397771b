#pragma once
// Channel 0 of the 8253 timer, read for fine timing: it counts down from 65536 at TimerHertz and
// wraps, each wrap one tick of the BIOS clock. Writing TimerLatchCounter0 to the mode port latches
// the count, which two reads of the counter port then give, low byte first.
#include <cstdint>

#include "pc/services/io.h"

namespace pc {

constexpr uint16_t TimerCounter0Port = 0x40;
constexpr uint16_t TimerModePort = 0x43;
constexpr uint8_t TimerLatchCounter0 = 0x00;

constexpr uint64_t TimerHertz = 1'193'182;
constexpr uint64_t TimerCountsPerTick = 0x10000;
constexpr uint32_t BiosTicksPerDay = 0x1800B0;  // where the BIOS tick count starts over

// The count of channel 0, latched and read as a program does it, through the ports.
inline uint16_t LatchTimerCount() {
  Out(TimerModePort, TimerLatchCounter0);
  const uint8_t low = In(TimerCounter0Port);
  const uint8_t high = In(TimerCounter0Port);
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace pc
