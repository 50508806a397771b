/*
 * Runs one simulated learner through one way of drawing questions, until it names as many pitch
 * classes as the largest goal asks or the cap is reached. Each round draws a note, lets the
 * learner answer and practise it, and reports the result to the focus or course source, if there
 * is one. The drill's settings, generator and sources are shared global state, so runs must follow
 * one another and not overlap.
 */
#include "learner/learner_ways.h"

#include <algorithm>
#include <memory>
#include <random>

#include "host/records/course/course_run.h"
#include "host/records/history/focus_source.h"
#include "practice/practice_loop.h"
#include "practice/practice_set.h"
#include "practice/question_source.h"
#include "shared/settings_record.h"

namespace bench {
namespace {

constexpr int PlainNoteCount = 7;

// The seed of one of a run's random streams (the program's draw, the host's source, the learner),
// from the run's seed, so that no two streams are one sequence.
enum Stream : uint32_t { DrawStream = 1, SourceStream, LearnerStream };
// The same seed and stream give the same result, so a run can be repeated and each way starts its
// learner from the same random sequence.
uint32_t SeedOf(uint32_t seed, Stream stream) {
  std::seed_seq sequence{seed, static_cast<uint32_t>(stream)};
  uint32_t derived = 0;
  sequence.generate(&derived, &derived + 1);
  return derived;
}

// The program's drill state as a fresh user's with the plain set, its draw seeded.
void SetUpDrill(uint32_t seed) {
  Settings = {};
  Settings.NoteCount = PlainNoteCount;
  Practice.Generator.seed(seed);
  SetQuestionSource(nullptr, nullptr);
  SetNoteSource(nullptr, nullptr);
}

}  // namespace

std::vector<int> PlainSet() {
  return std::vector<int>(PracticeOrder.begin(), PracticeOrder.begin() + PlainNoteCount);
}

WayRun RunWay(Way way, const WaySetup& setup) {
  SetUpDrill(SeedOf(setup.Seed, DrawStream));
  const uint32_t sourceSeed = SeedOf(setup.Seed, SourceStream);
  // The drill gets only raw pointers to these, so they must outlive the loop.
  std::unique_ptr<host::FocusSource> focus;
  std::unique_ptr<host::CourseRun> course;
  if (way == Way::Focus) {
    focus = std::make_unique<host::FocusSource>(std::vector<host::StoredAnswer>{}, sourceSeed);
    SetQuestionSource(&host::FocusSource::Source, focus.get());
  }
  if (way == Way::Course) {
    course = std::make_unique<host::CourseRun>(
        host::CourseRun::Setup{host::CourseFirstLevel, {}, sourceSeed}, nullptr, nullptr);
    SetNoteSource(&host::CourseRun::Source, course.get());
  }
  Learner learner(setup.Learner);
  std::mt19937 random(SeedOf(setup.Seed, LearnerStream));
  WayRun run;
  // 0 marks a goal not reached, while the level records use -1.
  run.AnswersTo.assign(setup.Goals.size(), 0);
  run.LevelAt.fill(-1);
  run.NamedAtPass.fill(-1);
  run.ChanceAtPass.fill(-1);
  const int last =
      setup.Goals.empty() ? 0 : *std::max_element(setup.Goals.begin(), setup.Goals.end());
  int named = 0;
  while (named < last && run.Answers < setup.Cap) {
    const uint8_t note = RandomNote();
    // The course's level is the one the question was asked at until its answer is in.
    const std::vector<int> practised =
        course ? host::CourseLevelNotes(course->Level()) : PlainSet();
    const LearnerAnswer answer = learner.Answer(note % 12, practised, random);
    ++run.Answers;
    AnswerRecord record;
    record.Answer = static_cast<uint32_t>(run.Answers);
    record.QuestionNote = note;
    // Keeps the question's octave, counted from C: for note 64 and named 9, 64 - 4 + 9 = 69.
    record.AnswerNote = static_cast<uint8_t>(note - note % 12 + answer.Named);
    record.Correct = answer.Right;
    record.ResponseMs = static_cast<uint32_t>(answer.ResponseMs);
    if (focus) focus->Answered(record.QuestionNote, record.Correct);
    if (course) course->Answered(record);
    // Read again, since the answer just reported may have raised the level.
    const std::vector<int> now = course ? host::CourseLevelNotes(course->Level()) : PlainSet();
    // A larger set means a level was passed. The entry goes under the new level, but its chances
    // are taken over the old set.
    if (course && now.size() > practised.size()) {
      run.LevelAt[course->Level()] = run.Answers;
      run.NamedAtPass[course->Level()] = learner.NamedAtLeast(setup.Chance, practised);
      double sum = 0;
      for (const int pitchClass : practised) sum += learner.Chance(pitchClass, practised);
      run.ChanceAtPass[course->Level()] = sum / static_cast<double>(practised.size());
    }
    // Counted over the new set, so the number can fall when a level adds unlearnt neighbours;
    // AnswersTo keeps the first time a goal was met.
    named = learner.NamedAtLeast(setup.Chance, now);
    for (size_t goal = 0; goal < setup.Goals.size(); ++goal)
      if (run.AnswersTo[goal] == 0 && named >= setup.Goals[goal]) run.AnswersTo[goal] = run.Answers;
  }
  if (course) run.CourseLevel = course->Level();
  // Unhooks the sources before focus and course are destroyed on return.
  SetQuestionSource(nullptr, nullptr);
  SetNoteSource(nullptr, nullptr);
  return run;
}

}  // namespace bench
