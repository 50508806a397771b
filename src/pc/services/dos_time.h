#pragma once
// DOS time of day, the blocking millisecond delay and the PC speaker.
#include <cstdint>

namespace pc {

struct TimeOfDay {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t hundredths = 0;
};

// DOS function 2Ch. Reading the clock is a poll: the host may idle briefly.
TimeOfDay GetTimeOfDay();
// Blocks for the given milliseconds; interrupts are still delivered meanwhile.
void DelayMs(uint32_t milliseconds);
void SpeakerTone(uint32_t hz);
void SpeakerOff();

}  // namespace pc
