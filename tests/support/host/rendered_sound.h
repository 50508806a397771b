#pragma once
// Sound rendered as a MIDI client's cycles render it, for the tests of what plays in the cycle (the
// synthesizer, its route): the frames of each channel, their level and peak.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/sound/cycle_sound/cycle_sound.h"

namespace tonaril::test {

struct RenderedSound {
  std::vector<float> Left, Right;
  double Rms() const {
    double sum = 0;
    for (size_t i = 0; i < Left.size(); ++i) sum += Left[i] * Left[i] + Right[i] * Right[i];
    return Left.empty() ? 0 : std::sqrt(sum / (2.0 * Left.size()));
  }
  double PeakDbfs() const {
    float peak = 0;
    for (size_t i = 0; i < Left.size(); ++i)
      peak = std::max({peak, std::fabs(Left[i]), std::fabs(Right[i])});
    return 20 * std::log10(peak);
  }
  bool operator==(const RenderedSound&) const = default;
};

// The cycles of period frames from frame start of the carrier's clock up to (not including) end.
inline RenderedSound RenderCycles(host::CycleSound& sound, uint32_t period, uint32_t start,
                                  uint32_t end) {
  RenderedSound rendered;
  std::vector<float> left(period), right(period);
  for (uint32_t at = start; at < end; at += period) {
    sound.RenderCycle(left.data(), right.data(), period, at);
    rendered.Left.insert(rendered.Left.end(), left.begin(), left.end());
    rendered.Right.insert(rendered.Right.end(), right.begin(), right.end());
  }
  return rendered;
}

}  // namespace tonaril::test
