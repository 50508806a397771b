#pragma once
// The built-in synthesizer on its own (no audio output), in this process: how long a soundfont
// takes to load, and a program change to have its preset's samples in (the program change returns
// once they are: the note after it sounds).
#include <string>
#include <vector>

namespace jackbench {

struct SynthTiming {
  double LoadMs = 0;
  std::vector<double> ProgramChangeMs;  // one per patch changed to, each new to the synthesizer
};

SynthTiming TimeSynth(const std::string& soundFont);

}  // namespace jackbench
