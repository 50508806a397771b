// Stamps and offsets: a message is stamped with the frame time it was handed over at and written
// at the same offset one cycle later, so the time between two messages is kept to the frame at any
// period; what cannot be placed (a missed cycle, a restarted clock) goes at once, and the events of
// one cycle stay in order. The clock's times cross threads without tearing.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "host/sound/cycle_sound/cycle_clock.h"

namespace {

using host::CycleTimes;
using host::OffsetInCycle;

TEST(FrameAt, EstimatesThePartOfAPeriodPassedSinceTheCycleStarted) {
  const CycleTimes cycle{
      .Frames = 48'000, .Micros = 1'000'000, .NextMicros = 1'005'333, .Period = 256};
  EXPECT_EQ(host::FrameAt(cycle, 1'000'000), 48'000u);
  EXPECT_EQ(host::FrameAt(cycle, 1'002'666), 48'128u);  // half a period
  EXPECT_EQ(host::FrameAt(cycle, 1'005'333), 48'256u);
  EXPECT_EQ(host::FrameAt(cycle, 1'010'666), 48'512u);  // a late cycle: the estimate runs on
  EXPECT_EQ(host::FrameAt(cycle, 999'000), 47'952u);    // a reading taken before the cycle began
  // The frame clock wraps after 2^32 frames.
  const CycleTimes wrapping{.Frames = 0xFFFFFF80u, .Micros = 10, .NextMicros = 1344, .Period = 64};
  EXPECT_EQ(host::FrameAt(wrapping, 1344 * 2 - 10), 0x00000000u);
  // No cycle has run yet: no estimate beyond the start.
  EXPECT_EQ(host::FrameAt(CycleTimes{}, 123'456), 0u);
}

TEST(OffsetInCycle, EachCaseOfWhenTheMessageWasHandedOver) {
  constexpr uint32_t Start = 10'000, Frames = 256;
  struct Case {
    const char* What;
    uint32_t Stamp;
    uint32_t NotBefore;
    std::optional<uint32_t> Offset;
  };
  const Case cases[] = {
      {"first frame of the cycle before", Start - Frames, 0, 0u},
      {"middle of the cycle before", Start - Frames + 100, 0, 100u},
      {"last frame of the cycle before", Start - 1, 0, Frames - 1},
      {"in this cycle: waits for the next", Start, 0, std::nullopt},
      {"late in this cycle", Start + Frames - 1, 0, std::nullopt},
      {"estimate ahead by up to a period", Start + 2 * Frames - 1, 0, std::nullopt},
      {"far ahead: a clock since restarted", Start + 2 * Frames, 0, 0u},
      {"older than the cycle before: a cycle missed", Start - Frames - 1, 0, 0u},
      {"behind an event already written", Start - Frames + 10, 50, 50u},
      {"not held back by an earlier event", Start - Frames + 60, 50, 60u},
      {"order kept to the last frame", Start - Frames - 5, 300, Frames - 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OffsetInCycle(c.Stamp, Start, Frames, c.NotBefore), c.Offset) << c.What;
  // Across the wrap of the frame clock.
  EXPECT_EQ(OffsetInCycle(0xFFFFFFF0u, 0x00000010u, 64, 0), 32u);
  EXPECT_EQ(OffsetInCycle(0x00000010u, 0xFFFFFFF0u, 64, 0), std::nullopt);
}

// Messages handed over at random moments, cycle after cycle, as the program's thread does: each is
// written one period later at its own offset, so every interval between two of them is exact.
TEST(OffsetInCycle, IntervalsBetweenMessagesAreKeptToTheFrameAtAnyPeriod) {
  for (const uint32_t period : {64u, 256u, 1024u}) {
    std::mt19937 random(period);
    std::uniform_int_distribution<uint32_t> gap(1, 3 * period);
    std::vector<uint32_t> stamps;
    for (uint32_t at = 5 * period + 7; stamps.size() < 200; at += gap(random)) stamps.push_back(at);
    std::vector<uint32_t> written;  // absolute frame each message is written at
    size_t next = 0;
    for (uint32_t start = 0; next < stamps.size(); start += period) {
      // The cycle finds in the ring what was handed over before it began.
      uint32_t at = 0;
      while (next < stamps.size() && stamps[next] < start) {
        const auto offset = OffsetInCycle(stamps[next], start, period, at);
        if (!offset) break;
        written.push_back(start + *offset);
        at = *offset;
        ++next;
      }
    }
    ASSERT_EQ(written.size(), stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) {
      ASSERT_EQ(written[i] - stamps[i], period) << "period " << period << " message " << i;
    }
  }
}

// A writer publishes consistent times far faster than once a period; a reader gets either a whole
// cycle's times or, should writes keep meeting it, none at all: never a mix.
TEST(CycleClock, ReaderNeverSeesHalfOfAWrite) {
  host::CycleClock clock;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t k = 1; k < 100'000; ++k) {
      clock.Publish({.Frames = k * 64,
                     .Micros = uint64_t{k} * 1000,
                     .NextMicros = uint64_t{k} * 1000 + 1333,
                     .Period = 64});
      if (k % 4 == 0) std::this_thread::yield();
    }
    done = true;
  });
  int reads = 0, torn = 0;
  const auto look = [&] {
    const CycleTimes times = clock.Times();
    const uint64_t k = times.Micros / 1000;
    torn += !(times.Frames == k * 64 && times.NextMicros == times.Micros + (k ? 1333 : 0) &&
              times.Period == (k ? 64u : 0u));
    ++reads;
    return times;
  };
  while (!done.load()) look();
  writer.join();
  EXPECT_EQ(look().Frames, 99'999u * 64);  // once the writes are over, the last one
  EXPECT_EQ(torn, 0) << "of " << reads << " readings";
}

}  // namespace
