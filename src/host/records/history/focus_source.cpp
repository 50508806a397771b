/*
 * Draws each question's pitch class at random, weighted by how often it was missed, and words how
 * the shares moved. Pick remembers the set it was given and each pitch class's first share;
 * Answered feeds the tally, so the next Pick already draws with the new weights. The texts work
 * the shares out afresh from that tally and the last set.
 */
#include "host/records/history/focus_source.h"

#include <algorithm>
#include <cmath>

#include "host/console/text/text_width.h"
#include "host/records/history/session_summary.h"
#include "host/records/history/history_reading.h"

namespace host {
namespace {

std::string Percent(double share) { return std::to_string(std::lround(100 * share)) + "%"; }

}  // namespace

FocusSource::FocusSource(const std::vector<StoredAnswer>& history, uint32_t seed)
    : Generator(seed) {
  for (const StoredAnswer& answer : history) Tally.Add(answer.QuestionNote, answer.Correct);
}

FocusSource::FocusSource(std::function<FocusTally()> past, uint32_t seed)
    : Past(std::move(past)), Generator(seed) {}

const char* FocusSource::Name(int pitchClass) const {
  return Degrees ? DegreeName(SemitonesFor(pitchClass, *Degrees)) : PitchClassName(pitchClass);
}

// Past is dropped once read: a second read would replace the tally and lose this run's answers.
void FocusSource::ReadPast() {
  if (!Past) return;
  Tally = Past();
  Past = nullptr;
}

int FocusSource::Pick(const uint8_t* pitchClasses, int count) {
  ReadPast();
  if (count <= 0) return 0;
  LastSet.assign(pitchClasses, pitchClasses + count);
  const std::vector<double> shares = FocusShares(Tally, LastSet);
  for (int i = 0; i < count; ++i) {
    const int pitchClass = LastSet[i] % 12;
    if (Seen[pitchClass]) continue;
    Seen[pitchClass] = true;
    FirstShare[pitchClass] = shares[i];
    SeenOrder.push_back(pitchClass);
  }
  // The draw is used up share by share: with shares 0.5, 0.3 and 0.2, a draw of 0.6 leaves 0.1,
  // then -0.2, and picks index 1.
  double at = std::uniform_real_distribution<double>(0, 1)(Generator);
  for (int i = 0; i < count; ++i) {
    at -= shares[i];
    if (at < 0) return i;
  }
  return count - 1;  // the shares' rounding
}

void FocusSource::Answered(int questionNote, bool correct) {
  // The past must be in before this answer is added, or reading it later would overwrite the
  // answer.
  ReadPast();
  Tally.Add(questionNote, correct);
}

std::string FocusSource::StatusText() const {
  if (LastSet.empty()) return "focus on";
  const std::vector<double> shares = Shares();
  std::vector<int> favoured;
  // A note is named only above 1.2 times the even share: in a set of four, above 30%.
  const double even = 1.0 / static_cast<double>(LastSet.size());
  for (size_t i = 0; i < LastSet.size(); ++i)
    if (shares[i] > 1.2 * even) favoured.push_back(static_cast<int>(i));
  if (favoured.empty()) return "focus: even";
  // Stable, so notes with equal shares stay in the set's order; only the first two are named.
  std::stable_sort(favoured.begin(), favoured.end(),
                   [&](int a, int b) { return shares[a] > shares[b]; });
  std::string text = "focus:";
  for (size_t k = 0; k < favoured.size() && k < 2; ++k)
    text += std::string(" ") + Name(LastSet[favoured[k]]) + " " + Percent(shares[favoured[k]]);
  return text;
}

std::string FocusSource::SummaryText(bool unicode) const {
  if (SeenOrder.empty()) return "";
  const std::string arrow = unicode ? " \u2192 " : " -> ";
  const std::string label = "Focus, share of the questions at the start" + arrow + "now:";
  const std::vector<double> shares = Shares();
  std::string text;
  std::string line = label;
  for (const int pitchClass : SeenOrder) {
    // The share now within the set last asked from; a note no longer in it has none.
    double now = 0;
    for (size_t i = 0; i < LastSet.size(); ++i)
      if (LastSet[i] % 12 == pitchClass) now = shares[i];
    const std::string piece = std::string(" ") + Name(pitchClass) + " " +
                              Percent(FirstShare[pitchClass]) + arrow + Percent(now);
    // The 1 keeps room for the comma, so that a wrapped line stays within 80 columns.
    if (TextWidth(line) + TextWidth(piece) + 1 > 80) {
      text += line + "\n";
      line = " ";
    }
    line += piece + (pitchClass == SeenOrder.back() ? "" : ",");
  }
  return text + line + "\n";
}

}  // namespace host
