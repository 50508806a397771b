#include "host/sound/cycle_sound/cycle_clock.h"

#include <time.h>

#include <cmath>

namespace host {

uint64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

uint32_t FrameAt(const CycleTimes& cycle, uint64_t micros) {
  if (cycle.NextMicros <= cycle.Micros) return cycle.Frames;
  const double elapsed = static_cast<double>(static_cast<int64_t>(micros - cycle.Micros));
  const double period = static_cast<double>(cycle.NextMicros - cycle.Micros);
  return cycle.Frames +
         static_cast<uint32_t>(static_cast<int64_t>(std::lround(elapsed / period * cycle.Period)));
}

std::optional<uint32_t> OffsetInCycle(uint32_t stamp, uint32_t start, uint32_t frames,
                                      uint32_t notBefore) {
  // Differences of frame times as signed numbers: the clock wraps after 2^32 frames.
  const int64_t sinceStart = static_cast<int32_t>(stamp - start);
  if (sinceStart >= 0 && sinceStart < 2 * int64_t{frames}) return std::nullopt;
  const int64_t offset = sinceStart + frames;
  const uint32_t at = offset >= 0 && offset < frames ? static_cast<uint32_t>(offset) : 0;
  const uint32_t last = frames > 0 ? frames - 1 : 0;
  return at < notBefore ? (notBefore < last ? notBefore : last) : at;
}

void CycleClock::Publish(const CycleTimes& times) {
  const uint32_t sequence = Sequence.load(std::memory_order_relaxed);
  Sequence.store(sequence + 1, std::memory_order_relaxed);  // odd: a write in progress
  std::atomic_thread_fence(std::memory_order_release);
  Frames.store(times.Frames, std::memory_order_relaxed);
  Micros.store(times.Micros, std::memory_order_relaxed);
  NextMicros.store(times.NextMicros, std::memory_order_relaxed);
  Period.store(times.Period, std::memory_order_relaxed);
  Sequence.store(sequence + 2, std::memory_order_release);
}

CycleTimes CycleClock::Times() const {
  // A write takes nanoseconds, once a period: a reader meets one rarely and retries. One that
  // never gets a whole reading (which a period's writes cannot cause) gives none rather than a torn
  // one: stamps of no clock, which go out at once.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CycleTimes times;
    const uint32_t before = Sequence.load(std::memory_order_acquire);
    times.Frames = Frames.load(std::memory_order_relaxed);
    times.Micros = Micros.load(std::memory_order_relaxed);
    times.NextMicros = NextMicros.load(std::memory_order_relaxed);
    times.Period = Period.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && Sequence.load(std::memory_order_relaxed) == before) return times;
  }
  return CycleTimes{};
}

uint32_t CycleClock::Now() const { return FrameAt(Times(), MonotonicMicros()); }

}  // namespace host
