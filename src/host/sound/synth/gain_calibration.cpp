#include "host/sound/synth/gain_calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pc/midi_bytes.h"

namespace host {
namespace {

// The notes the gain is measured on: C in each of the middle four octaves, and the top of them.
constexpr int CalibrationNotes[] = {36, 48, 60, 72, 83};
constexpr int CalibrationVelocity = 80;
constexpr double CalibrationSeconds = 0.3;  // a piano's peak comes in its first tens of ms

}  // namespace

void SetGainForQuestionNotes(SynthEngine& engine) {
  const int frames = static_cast<int>(engine.SampleRate() * CalibrationSeconds);
  std::vector<float> left(frames), right(frames);
  const float before = engine.Gain();
  float peak = 0;
  engine.ProgramChange(0, 0);
  engine.ControlChange(0, midi::ChannelVolume, 127);
  for (const int note : CalibrationNotes) {
    engine.NoteOn(0, note, CalibrationVelocity);
    engine.Render(left.data(), right.data(), frames);
    engine.AllSoundsOff(0);
    for (int i = 0; i < frames; ++i)
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  engine.SystemReset();
  // What the reverb and chorus still hold dies away here, not in the user's first note.
  for (int i = 0; i < 4; ++i) engine.Render(left.data(), right.data(), frames);
  if (peak <= 0) return;
  const double target = std::pow(10.0, QuestionPeakDbfs / 20.0);
  engine.SetGain(static_cast<float>(std::clamp(before * target / peak, 0.01, 10.0)));
}

}  // namespace host
