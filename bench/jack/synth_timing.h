#pragma once
// The built-in synthesizer on its own (no audio output), in this process: how long a soundfont
// takes to load, and a program change to have its preset's samples in (the program change returns
// once they are: the note after it sounds), and the memory it takes with the course's
// instruments held.
#include <string>
#include <vector>

#include "footprint.h"

namespace jackbench {

struct SynthTiming {
  double LoadMs = 0;
  std::vector<double> ProgramChangeMs;  // one per patch changed to, each new to the synthesizer
};

SynthTiming TimeSynth(const std::string& soundFont);

// This process's memory before a synthesizer of its own, once the soundfont is in (the piano of
// its first notes held), and once the course's instruments are held too, each on a channel of its
// own at the same time: more than a course holds (the program's channel and the echo's keep two
// presets each, the question's and the one before it).
struct SynthMemory {
  Memory Before, Loaded, WithCourseTimbres;
  size_t Timbres = 0;  // the course's instruments held
};
SynthMemory CourseSynthMemory(const std::string& soundFont);

}  // namespace jackbench
