#pragma once
// DOS time of day, the BIOS tick count, the blocking millisecond delay and the PC speaker.
#include <cstdint>

namespace pc {

struct TimeOfDay {
  uint8_t Hours = 0;
  uint8_t Minutes = 0;
  uint8_t Seconds = 0;
  uint8_t Hundredths = 0;
};

// DOS function 2Ch. DOS counts the time of day in the BIOS clock's ticks, 18.2 a second, so the
// hundredths move in steps of 5 or 6.
TimeOfDay GetTimeOfDay();
// The BIOS data area's timer tick count (0040:006C): wraps of the 8253's channel 0 since midnight,
// 18.2 a second, back to 0 after 0x1800B0. Read with the counter (port 0x40) for fine timing. A
// memory read: it never idles.
uint32_t BiosTickCount();
// Blocks for the given milliseconds; interrupts are still delivered meanwhile.
void DelayMs(uint32_t milliseconds);
void SpeakerTone(uint32_t hz);
void SpeakerOff();

}  // namespace pc
