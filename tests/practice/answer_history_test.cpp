// The hand-over of answers: what the practice loop gives the sink for a drill with known answers,
// replays and comparisons, with times on the PC clock, and the clock itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/services/dos_time.h"
#include "practice/answer_history.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "support/known_drill.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::DrillAnswer;
using tonaril::test::PlayedAnswer;
using tonaril::test::ScriptedPc;

constexpr uint64_t NoonMs = 12ull * 3600 * 1000;  // the scripted PC starts at 12:00:00.00

struct HandOver {
  AnswerEvent Event;
  AnswerRecord Record;
  std::string Screen;  // the screen when it was handed over
};

struct Recorder {
  ScriptedPc* Pc = nullptr;
  std::vector<HandOver> Handed;
  static void Sink(void* context, AnswerEvent event, const AnswerRecord& record) {
    auto* self = static_cast<Recorder*>(context);
    self->Handed.push_back({event, record, self->Pc->Screen()});
  }
};

class AnswerHandOver : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
  void TearDown() override { SetAnswerSink(nullptr, nullptr); }
  tonaril::test::ScratchDirectory Dir;
};

TEST_F(AnswerHandOver, EveryAnswerOnceWithItsNotesTimesReplaysAndComparison) {
  ScriptedPc pc;
  Recorder recorder{&pc, {}};
  SetAnswerSink(&Recorder::Sink, &recorder);
  const std::vector<DrillAnswer> answers = {
      {.Shift = 12, .ResponseMs = 700},                // right, in another octave
      {.Shift = 1, .Replays = 2, .ResponseMs = 1200},  // wrong after two replays; all seven plays
      {.Shift = 0, .Replays = 1, .ResponseMs = 350},   // right
      {.Shift = 1, .ResponseMs = 2500, .EscAfterPlay = 2},  // wrong; Esc stops the comparison
  };
  std::vector<PlayedAnswer> played;
  tonaril::test::ScriptKnownDrill(pc, answers, played);
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  ASSERT_EQ(played.size(), answers.size());

  // Answered for each, and ComparisonDone after each wrong one, in that order.
  const std::vector<AnswerEvent> events = {
      AnswerEvent::Answered, AnswerEvent::Answered, AnswerEvent::ComparisonDone,
      AnswerEvent::Answered, AnswerEvent::Answered, AnswerEvent::ComparisonDone};
  ASSERT_EQ(recorder.Handed.size(), events.size());
  const int answeredAt[] = {0, 1, 3, 4};  // where each answer's Answered event is
  const int comparisonPlays[] = {0, 7, 0, 2};
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i + 1));
    const HandOver& handed = recorder.Handed[answeredAt[i]];
    EXPECT_EQ(handed.Event, AnswerEvent::Answered);
    const AnswerRecord& r = handed.Record;
    const bool right = answers[i].Shift % 12 == 0;
    EXPECT_EQ(r.Answer, i + 1);
    EXPECT_EQ(r.QuestionNumber, played[i].QuestionNumber);
    EXPECT_EQ(r.QuestionNote, played[i].QuestionNote);
    EXPECT_EQ(r.AnswerNote, played[i].AnswerNote);
    EXPECT_EQ(r.Correct, right);
    EXPECT_EQ(r.AnsweredAtMs, NoonMs + played[i].AtMicros / 1000);
    EXPECT_EQ(r.ResponseMs, answers[i].ResponseMs);
    EXPECT_EQ(r.Replays, answers[i].Replays);
    EXPECT_EQ(r.NoteCount, 2);
    EXPECT_EQ(r.LowOctave, 3);
    EXPECT_EQ(r.OctaveCount, 4);
    EXPECT_EQ(r.Patch, 0);
    // Handed over once the verdict is on the screen, before the comparison.
    EXPECT_EQ(r.ComparisonPlays, right ? 0 : -1);
    EXPECT_NE(handed.Screen.find(right ? "Correct!" : "slight difference in"), std::string::npos)
        << handed.Screen;
    if (!right) {
      EXPECT_EQ(handed.Screen.find("(correct note)"), std::string::npos) << "before the comparison";
      const HandOver& after = recorder.Handed[answeredAt[i] + 1];
      EXPECT_EQ(after.Event, AnswerEvent::ComparisonDone);
      EXPECT_EQ(after.Record.Answer, i + 1);
      EXPECT_EQ(after.Record.ComparisonPlays, comparisonPlays[i]);
    }
  }
}

TEST_F(AnswerHandOver, KeysThatLeaveAQuestionAreNoAnswers) {
  ScriptedPc pc;
  Recorder recorder{&pc, {}};
  SetAnswerSink(&Recorder::Sink, &recorder);
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
  pc.When("Play the note").Type("o");
  pc.When("Options Menu").Esc();
  pc.When("Note Number 2").When("Play the note").Type("q");
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(recorder.Handed.empty());
}

TEST(PcClock, ReadsTheVirtualTimeToTheMillisecond) {
  ModuleState::ResetAll();
  ScriptedPc pc;
  EXPECT_EQ(ReadPcClockMs(), NoonMs);
  pc.Clock().AdvanceTo(1'234'567);
  EXPECT_EQ(ReadPcClockMs(), NoonMs + 1235);
  pc.Clock().AdvanceTo(3'600'000'000);
  EXPECT_EQ(ReadPcClockMs(), NoonMs + 3'600'000);
}

TEST(PcClock, GoesOnPastMidnight) {
  ModuleState::ResetAll();
  ScriptedPc pc({}, 8'639'900);  // 23:59:59.00
  const uint64_t before = ReadPcClockMs();
  EXPECT_EQ(before, 86'399'000u);
  // Read every 50 ms across the midnight: the BIOS tick count starts over, the clock does not.
  uint64_t last = before;
  for (uint64_t micros = 50'000; micros <= 3'000'000; micros += 50'000) {
    pc.Clock().AdvanceTo(micros);
    const uint64_t now = ReadPcClockMs();
    EXPECT_EQ(now, before + micros / 1000) << "at " << micros << " us";
    EXPECT_GT(now, last);
    last = now;
  }
}

// A real clock moves between the reads of the tick count and the counter: a host whose clock moves
// on every look finds every way a tick can pass in between.
class CreepingHost : public pc::Host {
 public:
  uint64_t NowMicros() override { return Now += 3; }
  void Wait(uint64_t deadlineMicros, pc::WaitKind) override { Now = deadlineMicros; }
  uint64_t Now = 0;
};

TEST(PcClock, NeverStepsBackWhenATickPassesBetweenItsReads) {
  ModuleState::ResetAll();
  CreepingHost host;
  pc::Machine machine(host);
  uint64_t last = ReadPcClockMs();
  int ticksSeen = 0;
  uint32_t lastTick = pc::BiosTickCount();
  while (ticksSeen < 20) {
    const uint64_t now = ReadPcClockMs();
    ASSERT_GE(now, last);
    ASSERT_LE(now - last, 1u);
    last = now;
    if (const uint32_t tick = pc::BiosTickCount(); tick != lastTick) ++ticksSeen, lastTick = tick;
  }
}

}  // namespace
