#pragma once
// The course's other instruments: from level 3 on, about one question in four sounds on one of a
// few General MIDI instruments that differ from the piano and from each other in how the sound
// starts, holds and colours its pitch, so that what the learner learns to name is the pitch, not
// one instrument's sound:
//   vibraphone    struck metal bars: a sharp attack, near-pure partials that ring and decay
//   nylon guitar  a plucked string: a quick attack, a soft and fast-decaying tone
//   strings       a bowed ensemble: a slow attack, a held tone rich in harmonics
//   flute         blown air: a breathy onset, a near-sinusoidal tone
//   trumpet       brass: a bright, buzzing tone, loud high harmonics
//   choir         voices on "aah": a vowel's formants over the pitch
// All six are in every General MIDI soundfont and sound clearly pitched over the drill's octaves.
#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace host {

struct CourseTimbre {
  int Patch = 0;  // General MIDI program, 0-based
  const char* Name = "";
};

constexpr int CourseTimbresFrom = 3;  // the first level with other instruments
constexpr std::array<CourseTimbre, 6> CourseTimbres = {{{11, "vibraphone"},
                                                        {24, "nylon guitar"},
                                                        {48, "strings"},
                                                        {73, "flute"},
                                                        {56, "trumpet"},
                                                        {52, "choir"}}};

// The instrument's name in the course's set; "" for a patch not in it.
std::string CourseTimbreName(int patch);

class CourseTimbreDraw {
 public:
  explicit CourseTimbreDraw(uint32_t seed) : Generator(seed) {}
  // The patch a question of this level sounds on: -1 for the settings' own (every question below
  // CourseTimbresFrom, three in four from there on), else one of the set other than the settings'.
  int Draw(int level, int settingsPatch);

 private:
  std::mt19937 Generator;
};

}  // namespace host
