/*
 * Keeps one drill's running counts and words them for the status line and the closing line.
 * Answered is the only method that changes them; the text methods are const and take the time from
 * the caller. Text joins the verdict, which runs out by the clock, to the goal's part, which
 * stays. GoalText and SummaryText both end in Comparison once the goal is reached.
 */
#include "host/records/history/drill_status.h"

#include <utility>

#include "host/records/history/session_summary.h"

namespace host {

void DrillStatus::Answered(int questionNote, int answerNote, bool correct, int noteCount,
                           uint64_t nowMicros, std::optional<MusicalKey> key,
                           std::string instrument) {
  // Counted before the goal test, so the answer that reaches the goal is still in GoalRight, and
  // later ones leave the result as it stood.
  ++Count;
  Streak = correct ? Streak + 1 : 0;
  if (Given.Goal > 0 && Count <= Given.Goal) {
    if (correct) ++GoalRight;
    if (Count == Given.Goal) Compared = LastOn(noteCount, key.has_value());  // the set then
  }
  Last =
      Verdict{questionNote % 12, answerNote % 12, correct, nowMicros, key, std::move(instrument)};
}

std::string DrillStatus::Named(int pitchClass, const std::optional<MusicalKey>& key) {
  if (!key) return PitchClassName(pitchClass);
  const int degree = DegreeOf(*key, pitchClass);
  return std::string(DegreeName(degree)) + " (" + SpelledNote(*key, degree) + ")";
}

std::string DrillStatus::VerdictText(uint64_t nowMicros) const {
  // The same test as in ChangesAt: the moment that gives is the first at which this text is empty.
  if (!Last || nowMicros - Last->AtMicros >= VerdictMicros) return "";
  std::string text;
  if (Given.Unicode) text = Last->Correct ? "\u2713 " : "\u2717 ";
  text += std::string(Last->Correct ? "right: " : "wrong: ") + Named(Last->Asked, Last->Key);
  if (!Last->Instrument.empty()) text += " (" + Last->Instrument + ")";
  if (Last->Correct) {
    if (Streak > 1) text += ", " + std::to_string(Streak) + " in a row";
  } else {
    text += std::string(", you played ") + Named(Last->Played, Last->Key);
  }
  return text;
}

std::optional<uint64_t> DrillStatus::ChangesAt(uint64_t nowMicros) const {
  if (!Last || nowMicros - Last->AtMicros >= VerdictMicros) return std::nullopt;
  return Last->AtMicros + VerdictMicros;
}

std::optional<SessionTally> DrillStatus::LastOn(int noteCount, bool keyed) const {
  if (Given.LastSessionOn) return Given.LastSessionOn(noteCount, keyed);
  // Past is oldest first, so walking it backwards finds the latest matching session.
  for (auto session = Given.Past.rbegin(); session != Given.Past.rend(); ++session)
    if (session->NoteCount == noteCount && session->Keyed == keyed) return *session;
  return std::nullopt;
}

std::string DrillStatus::Comparison() const {
  // Needs a Goal above 0, which both callers check first. Whole-number rounding, a half up: 1
  // right of 8 is (200 + 8) / 16 = 13.
  const int percent = (200 * GoalRight + Given.Goal) / (2 * Given.Goal);  // rounded
  std::string text = std::to_string(percent) + "% right";
  if (!Compared) return text + ", first session on these notes";
  const int before = Compared->PercentRight();
  text += ", last time " + std::to_string(before) + "%";
  if (percent > before) return text + " (better)";
  if (percent < before) return text + " (worse)";
  return text + " (the same)";
}

std::string DrillStatus::GoalText() const {
  if (Given.Goal <= 0) return "";
  if (Count < Given.Goal) return std::to_string(Count) + "/" + std::to_string(Given.Goal);
  return "goal " + std::to_string(Given.Goal) + " reached: " + Comparison();
}

std::string DrillStatus::Text(uint64_t nowMicros) const {
  std::string text = VerdictText(nowMicros);
  const std::string goal = GoalText();
  if (!goal.empty()) text += (text.empty() ? "" : "  ") + goal;
  return text;
}

std::string DrillStatus::SummaryText() const {
  if (Given.Goal <= 0) return "";
  const std::string goal = "Goal: " + std::to_string(Given.Goal) + " answers, ";
  // Before the goal is reached Compared is still empty, so only the counts are told.
  if (Count < Given.Goal)
    return goal + "not reached: " + std::to_string(Count) + " given, " +
           std::to_string(Given.Goal - Count) + " to go\n";
  return goal + "reached: " + Comparison() + "\n";
}

}  // namespace host
