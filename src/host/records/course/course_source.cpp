/*
 * Pitch classes are weighed afresh from the tally at every draw, so an answer added between two
 * questions already shifts the next one.
 */
#include "host/records/course/course_source.h"

#include <algorithm>

namespace host {

CourseSource::CourseSource(const CourseProgress& progress, FocusTally tally, uint32_t seed)
    : Progress(progress), Tally(std::move(tally)), Generator(seed) {}

int CourseSource::Note(int lowOctave, int octaveCount, int drawnOctave) {
  const std::vector<int>& notes = Progress.Notes();
  const std::vector<double> shares = FocusShares(Tally, notes);
  std::discrete_distribution<size_t> draw(shares.begin(), shares.end());
  const int pitchClass = notes[draw(Generator)];
  // An octaveCount of 0 still gives the bounds 0 and 0; with 3 octaves a drawnOctave of 5 is held
  // to 2.
  const int octave = lowOctave + std::clamp(drawnOctave, 0, std::max(0, octaveCount - 1));
  return 12 * octave + pitchClass;  // as the program places its own draw
}

}  // namespace host
