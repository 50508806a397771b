#pragma once
// Soundfonts differ in level by several dB, so the gain is set for each one as it loads: a question
// note (piano, velocity 80, channel volume 127) peaks at QuestionPeakDbfs at the loudest of a few
// notes across the middle octaves, which leaves room for two notes sounding together.
#include "host/sound/synth/synth_engine.h"

namespace host {

constexpr double QuestionPeakDbfs = -12.0;

// Plays each calibration note alone on channel 0 (piano, full volume), measures the loudest peak
// and sets the gain that puts it at QuestionPeakDbfs; a soundfont without a piano keeps the
// engine's gain. Leaves the engine reset, with nothing left ringing.
void SetGainForQuestionNotes(SynthEngine& engine);

}  // namespace host
