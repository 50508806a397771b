#include "host/records/course/course_run.h"

#include <utility>
#include <vector>

namespace host {
namespace {

CourseAnswer AsCourseAnswer(int questionNote, bool correct, uint32_t ms, int replays) {
  return {questionNote % 12, correct, static_cast<int>(ms), replays > 0};
}

// The instruments' draw from the run's seed, apart from the notes'.
constexpr uint32_t TimbreSeedMix = 0x9E3779B9u;

}  // namespace

CourseRun::CourseRun(Setup setup, std::function<KeptCourse()> kept,
                     std::function<FocusTally()> tally)
    : Given(setup),
      Kept(std::move(kept)),
      Tally(std::move(tally)),
      Timbres(setup.Seed ^ TimbreSeedMix) {}

// The level the last run left off at, its answers there counting towards it; one that those
// answers pass already (the run ended on the passing answer) goes on at the level after it. A
// level named on the command line starts afresh but for its own answers kept.
void CourseRun::Begin() {
  const KeptCourse kept = Kept ? Kept() : KeptCourse{};
  int level = Given.StartLevel > 0 ? Given.StartLevel : std::max(kept.Level, CourseFirstLevel);
  std::vector<CourseAnswer> counted;
  if (kept.Level == level) {
    for (const CourseRow& row : kept.Answers)
      counted.push_back(AsCourseAnswer(row.QuestionNote, row.Correct, row.ResponseMs, row.Replays));
  }
  Progress.emplace(CourseProgress::Setup{level, Given.Criterion, counted, Given.Degrees});
  if (Progress->Standing().Passed && level < CourseLastLevel)
    Progress.emplace(CourseProgress::Setup{level + 1, Given.Criterion, {}, Given.Degrees});
  Notes.emplace(*Progress, Tally ? Tally() : FocusTally{}, Given.Seed);
}

int CourseRun::Note(int lowOctave, int octaveCount, int drawnOctave) {
  if (!Progress) Begin();
  const int note = Notes->Note(lowOctave, octaveCount, drawnOctave);
  Drawn = note % 12;
  // In a key the level's pitch class stands for a degree: the question is the key's note for it.
  if (Given.Move) return Given.Move(note % 12, lowOctave, octaveCount, drawnOctave);
  return note;
}

int CourseRun::Asked(const AnswerRecord& answer) const {
  if (!Given.Degrees || answer.KeyFifths == AnswerRecord::NoKey) return answer.QuestionNote;
  const MusicalKey key{answer.KeyFifths, answer.KeyMinor ? KeyMode::Minor : KeyMode::Major};
  return SetPitchClassFor(DegreeOf(key, answer.QuestionNote % 12), *Given.Degrees);
}

CourseRun::Sound CourseRun::SoundOf(int questionNote, int play, int settingsPatch) {
  if (!Progress) return {};
  if (play > 1) return {Patch, -1};
  Patch = Timbres.Draw(Progress->Level(), settingsPatch);
  int added = std::exchange(PassAdded, -1);
  if (added < 0) return {Patch, -1};
  // In a key the added pitch class stands for a degree: its note in the question's key, whose
  // tonic is the question's note less its own degree. (Not the key's source: asking it for a note
  // would count as a question, and a drawn key could change there.)
  if (Given.Degrees) {
    const int tonic = questionNote - SemitonesFor(Drawn, *Given.Degrees);
    added = ((tonic + SemitonesFor(added, *Given.Degrees)) % 12 + 12) % 12;
  }
  const int note = questionNote / 12 * 12 + added;
  return {Patch, note > 127 ? note - 12 : note};
}

void CourseRun::Answered(const AnswerRecord& answer) {
  if (!Progress) return;
  const int asked = Asked(answer);
  Notes->Answered(asked, answer.Correct);
  const bool passed = Progress->Answered(
      AsCourseAnswer(asked, answer.Correct, answer.ResponseMs, answer.Replays));
  if (passed && Progress->JustAdded()) PassAdded = *Progress->JustAdded();
}

}  // namespace host
