// The 8253's channel 0 and the BIOS tick count it drives: one tick per wrap of the counter, counted
// since midnight and started over there.
#include <gtest/gtest.h>

#include "pc/devices/pit.h"
#include "pc/services/dos_time.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

uint16_t Counter() {
  pc::Out(0x43, 0x00);
  const uint8_t low = pc::In(0x40);
  return static_cast<uint16_t>(pc::In(0x40) << 8 | low);
}

TEST(BiosTicks, HalfADayAtNoon) {
  ScriptedPc pc;  // starts at 12:00:00.00
  EXPECT_NEAR(pc::BiosTickCount(), pc::Pit::TicksPerDay / 2.0, 2.0);
  pc.Clock().AdvanceTo(10'000'000);
  EXPECT_NEAR(pc::BiosTickCount(), pc::Pit::TicksPerDay / 2.0 + 182, 2.0);  // 18.2 a second
}

TEST(BiosTicks, StepWhenTheCounterStartsOver) {
  ScriptedPc pc;
  uint32_t lastTick = pc::BiosTickCount();
  uint16_t lastCount = Counter();
  int steps = 0;
  for (uint64_t micros = 10; micros < 300'000; micros += 10) {
    pc.Clock().AdvanceTo(micros);
    const uint32_t tick = pc::BiosTickCount();
    const uint16_t count = Counter();
    // The counter counts down; it may only go up again (wrap) when the tick count steps.
    const bool wrapped = static_cast<uint16_t>(count - 1) > static_cast<uint16_t>(lastCount - 1);
    ASSERT_EQ(tick != lastTick, wrapped) << "at " << micros << " us: tick " << lastTick << " -> "
                                         << tick << ", count " << lastCount << " -> " << count;
    if (tick != lastTick) {
      ASSERT_EQ(tick, lastTick + 1);
      ++steps;
    }
    lastTick = tick;
    lastCount = count;
  }
  EXPECT_EQ(steps, 5);  // 300 ms at 18.2 ticks a second
}

// The BIOS starts the count over when it reaches 0x1800B0, which at 1,193,182 Hz is 0.15 s before
// the time of day's midnight.
TEST(BiosTicks, StartOverAtMidnight) {
  ScriptedPc pc({}, 8'639'900);  // 23:59:59.00
  EXPECT_EQ(pc::BiosTickCount(), pc::Pit::TicksPerDay - 16);
  pc.Clock().AdvanceTo(1'000'000);
  EXPECT_EQ(pc::BiosTickCount(), 2u);
}

}  // namespace
