#pragma once
// JACK's frame clock as threads outside the process callback read it, and where a message stamped
// with it goes in a later cycle. A message is stamped with the frame time at which it was handed
// over and written, in the cycle after, at the offset it had in the cycle it was handed over in:
// one period of latency and no jitter, so the time between two messages is kept to the frame.
#include <atomic>
#include <cstdint>
#include <optional>

namespace host {

// The steady clock (CLOCK_MONOTONIC) in microseconds. libjack's jack_get_time serves only once a
// client has opened, which a server that does not answer never lets happen: the stamps use this
// one.
uint64_t MonotonicMicros();

// The times of one process cycle, as jack_get_cycle_times gives them.
struct CycleTimes {
  uint32_t Frames = 0;      // the frame time at the cycle's start
  uint64_t Micros = 0;      // when it started, on MonotonicMicros' clock
  uint64_t NextMicros = 0;  // when the next cycle is due
  uint32_t Period = 0;      // frames per cycle
};

// The frame time at micros as jack_frame_time estimates it: the cycle's start frame and the part of
// a period that has passed since (0 before any cycle ran).
uint32_t FrameAt(const CycleTimes& cycle, uint64_t micros);

// Where a message stamped at stamp goes in the cycle of frames frames that starts at frame start:
// - handed over during the cycle before this one: at its offset in that cycle;
// - handed over during this cycle, or up to a period later (the estimate runs a little ahead at a
//   cycle's edge): nothing, it waits for the next cycle;
// - anything else (a cycle was missed, or the stamp is of a clock since restarted): at once.
// The offset is never below notBefore, so that the events of one cycle stay in order.
std::optional<uint32_t> OffsetInCycle(uint32_t stamp, uint32_t start, uint32_t frames,
                                      uint32_t notBefore = 0);

// The last cycle's times, published by the process callback and read by any thread: a sequence
// lock, so that neither side waits (a reader retries the few times it meets a write in progress).
class CycleClock {
 public:
  // The process callback, each cycle (Micros and NextMicros already on MonotonicMicros' clock).
  void Publish(const CycleTimes& times);
  // Any thread.
  CycleTimes Times() const;
  // The frame time now, for a stamp.
  uint32_t Now() const;

 private:
  std::atomic<uint32_t> Sequence{0};
  std::atomic<uint32_t> Frames{0};
  std::atomic<uint64_t> Micros{0};
  std::atomic<uint64_t> NextMicros{0};
  std::atomic<uint32_t> Period{0};
};

}  // namespace host
