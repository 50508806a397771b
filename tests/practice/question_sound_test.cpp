// The sound the host may give a question: its patch and the steps before its note, on the card's
// MIDI OUT in order and in time, the patch kept for the comparison and given back at the question's
// end, and nothing at all different without a hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "practice/answer_history.h"
#include "practice/program.h"
#include "practice/question_sound.h"
#include "support/known_drill.h"
#include "support/practice_run.h"

namespace {

using tonaril::test::DrillAnswer;
using tonaril::test::PlayedAnswer;
using tonaril::test::PracticeRun;
using tonaril::test::ScriptedPc;
using tonaril::test::WhenAsked;

// The drill's channel with the default settings: MIDI channel 2.
constexpr uint8_t NoteOnStatus = 0x91;
constexpr uint8_t PatchStatus = 0xC1;

struct Hook {
  std::function<void(const QuestionCue&, QuestionSound&)> Give;
  std::vector<QuestionCue> Cues;
  static void Source(void* context, const QuestionCue& cue, QuestionSound& sound) {
    auto* self = static_cast<Hook*>(context);
    self->Cues.push_back(cue);
    if (self->Give) self->Give(cue, sound);
  }
};

// The host's play-again hook: asked while the program waits for an answer, yes once when told.
struct Again {
  bool Wanted = false;
  int Asked = 0;
  static bool Source(void* context) {
    auto* self = static_cast<Again*>(context);
    ++self->Asked;
    return std::exchange(self->Wanted, false);
  }
};

struct Replays {
  std::vector<int> Handed;  // each answer's record's replays
  static void Sink(void* context, AnswerEvent event, const AnswerRecord& record) {
    if (event == AnswerEvent::Answered)
      static_cast<Replays*>(context)->Handed.push_back(record.Replays);
  }
};

struct Patches {
  std::vector<uint8_t> Handed;  // each answer's record's patch
  static void Sink(void* context, AnswerEvent event, const AnswerRecord& record) {
    if (event == AnswerEvent::Answered)
      static_cast<Patches*>(context)->Handed.push_back(record.Patch);
  }
};

// A message out of the card and the virtual time of its first byte.
struct Sent {
  std::vector<uint8_t> Bytes;
  uint64_t AtMicros = 0;
};

// The bytes out of the card as messages, running status followed.
std::vector<Sent> MessagesOf(const ScriptedPc& pc) {
  std::vector<Sent> messages;
  uint8_t status = 0;
  for (size_t i = 0; i < pc.MidiOutBytes.size(); ++i) {
    const uint8_t byte = pc.MidiOutBytes[i];
    if (byte >= 0xF0) continue;  // nothing of the drill's
    if (byte >= 0x80) status = byte;
    if (status == 0) continue;
    const size_t length = (status & 0xE0) == 0xC0 ? 2 : 3;
    Sent message{{status}, pc.MidiOutTimes[i]};
    if (byte < 0x80) message.Bytes.push_back(byte);
    while (message.Bytes.size() < length && i + 1 < pc.MidiOutBytes.size() &&
           pc.MidiOutBytes[i + 1] < 0x80)
      message.Bytes.push_back(pc.MidiOutBytes[++i]);
    messages.push_back(message);
  }
  return messages;
}

// The drill's program changes and note-ons in order: "P11" for a change to patch 11, "N" a note.
std::string Trace(const ScriptedPc& pc) {
  std::string trace;
  for (const Sent& m : MessagesOf(pc)) {
    if (m.Bytes.size() == 2 && m.Bytes[0] == PatchStatus)
      trace += (trace.empty() ? "P" : " P") + std::to_string(m.Bytes[1]);
    if (m.Bytes.size() == 3 && m.Bytes[0] == NoteOnStatus && m.Bytes[2] > 0)
      trace += trace.empty() ? "N" : " N";
  }
  return trace;
}

class QuestionSoundRun : public PracticeRun {
 protected:
  void TearDown() override {
    SetQuestionSoundSource(nullptr, nullptr);
    SetPlayAgainSource(nullptr, nullptr);
    SetAnswerSink(nullptr, nullptr);
  }
  // A right answer, a wrong one with its whole comparison, a right one after a replay, then Q at
  // the fourth question.
  static void Drill(ScriptedPc& pc, std::vector<PlayedAnswer>& played) {
    const std::vector<DrillAnswer> answers = {{.Shift = 12}, {.Shift = 1}, {.Replays = 1}};
    tonaril::test::ScriptKnownDrill(pc, answers, played);
  }
};

TEST_F(QuestionSoundRun, AHookThatGivesNothingChangesNotOneByteNorItsTime) {
  ScriptedPc plain;
  std::vector<PlayedAnswer> plainPlayed;
  Drill(plain, plainPlayed);
  ASSERT_EQ(plain.Run(RunTonaril), 0);
  // Without a hook the patch goes out once, at start-up.
  EXPECT_EQ(Trace(plain), "P0 N N N N N N N N N N N N");

  // The settings' patch by number is no change either.
  for (const int given : {-1, 0}) {
    SCOPED_TRACE("patch " + std::to_string(given));
    ModuleState::ResetAll();
    Hook hook{[given](const QuestionCue&, QuestionSound& sound) { sound.Patch = given; }, {}};
    SetQuestionSoundSource(&Hook::Source, &hook);
    ScriptedPc pc;
    std::vector<PlayedAnswer> played;
    Drill(pc, played);
    ASSERT_EQ(pc.Run(RunTonaril), 0);
    EXPECT_EQ(pc.MidiOutBytes, plain.MidiOutBytes);
    EXPECT_EQ(pc.MidiOutTimes, plain.MidiOutTimes);
    EXPECT_EQ(hook.Cues.size(), 5u);  // four questions, one replay
  }
}

TEST_F(QuestionSoundRun, APatchGoesBeforeTheNoteStaysForTheComparisonAndIsGivenBack) {
  // Question 3 on the settings' own; the others on the vibraphone.
  Hook hook{[](const QuestionCue&, QuestionSound& sound) {
              sound.Patch = Practice.Score.QuestionNumber == 3 ? -1 : 11;
            },
            {}};
  SetQuestionSoundSource(&Hook::Source, &hook);
  Patches patches;
  SetAnswerSink(&Patches::Sink, &patches);
  ScriptedPc pc;
  std::vector<PlayedAnswer> played;
  Drill(pc, played);
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  // The start-up's patch; question 1; question 2 and its seven plays of comparison; question 3
  // with its replay; question 4, given back before the program ends.
  EXPECT_EQ(Trace(pc), "P0 P11 N P0 P11 N N N N N N N N P0 N N P11 N P0");
  EXPECT_EQ(patches.Handed, (std::vector<uint8_t>{11, 11, 0}));
  ASSERT_EQ(hook.Cues.size(), 5u);
  const int plays[] = {1, 1, 1, 2, 1};
  for (size_t i = 0; i < hook.Cues.size(); ++i) {
    EXPECT_EQ(hook.Cues[i].Play, plays[i]) << i;
    EXPECT_EQ(hook.Cues[i].SettingsPatch, 0);
    EXPECT_EQ(hook.Cues[i].NoteLengthMs, 2000);
  }
  EXPECT_EQ(hook.Cues[0].Note, played[0].QuestionNote);
}

TEST_F(QuestionSoundRun, ThePatchIsGivenBackBeforeAMenuOpens) {
  Hook hook{[](const QuestionCue&, QuestionSound& sound) { sound.Patch = 73; }, {}};
  SetQuestionSoundSource(&Hook::Source, &hook);
  ScriptedPc pc;
  tonaril::test::PassStartMenus(pc);
  std::string atTheMenu;
  WhenAsked(pc, 1).Type("c");
  pc.When("Choose the Notes to Practice")
      .Do([&](ScriptedPc& p) { atTheMenu = Trace(p); }, "look")
      .Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
  WhenAsked(pc, 2).Type("q");
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(atTheMenu, "P0 P73 N P0");
  EXPECT_EQ(Trace(pc), "P0 P73 N P0 P73 N P0");
}

TEST_F(QuestionSoundRun, StepsSoundBeforeTheNoteEachForItsLength) {
  // A chord, a rest and a note before the first play; the replay has none.
  Hook hook{[](const QuestionCue& cue, QuestionSound& sound) {
              if (cue.Play != 1) return;
              sound.Patch = 52;
              sound.Steps[0] = {{60, 64, 67, 0}, 3, 300};
              sound.Steps[1] = {{}, 0, 200};
              sound.Steps[2] = {{72}, 1, 100};
              sound.StepCount = 3;
            },
            {}};
  SetQuestionSoundSource(&Hook::Source, &hook);
  ScriptedPc pc;
  tonaril::test::PassStartMenus(pc);
  WhenAsked(pc, 1).Type(" ");
  pc.WhenScreen([](const ScriptedPc& p) { return tonaril::test::NotesPlayed(p).size() == 6; },
                "the replay")
      .Type("q");
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  // The replay goes back to the settings' patch: the hook gave none for it.
  EXPECT_EQ(Trace(pc), "P0 P52 N N N N N P0 N");

  std::vector<Sent> notes;  // note-ons and note-offs of the drill's channel
  for (const Sent& m : MessagesOf(pc))
    if (m.Bytes.size() == 3 && m.Bytes[0] == NoteOnStatus) notes.push_back(m);
  ASSERT_GE(notes.size(), 10u);
  const uint64_t start = notes[0].AtMicros;
  struct Want {
    int Note;
    bool On;
    uint64_t AfterMs;
  };
  const int question = Practice.CurrentNote;
  const Want wanted[] = {{60, true, 0},          {64, true, 0},    {67, true, 0},
                         {60, false, 300},       {64, false, 300}, {67, false, 300},
                         {72, true, 500},        {72, false, 600}, {question, true, 600},
                         {question, false, 2600}};
  for (size_t i = 0; i < std::size(wanted); ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(notes[i].Bytes[1], wanted[i].Note);
    EXPECT_EQ(notes[i].Bytes[2] > 0, wanted[i].On);
    EXPECT_EQ(notes[i].AtMicros - start, wanted[i].AfterMs * 1000);
  }
}

TEST_F(QuestionSoundRun, APlayTheHostAsksForIsAReplayAndNoneAsksNothingOfTheDrill) {
  // A hook that never asks: the drill as without one, byte for byte and in time.
  ScriptedPc plain;
  std::vector<PlayedAnswer> plainPlayed;
  Drill(plain, plainPlayed);
  ASSERT_EQ(plain.Run(RunTonaril), 0);
  ModuleState::ResetAll();
  Again never;
  SetPlayAgainSource(&Again::Source, &never);
  ScriptedPc quiet;
  std::vector<PlayedAnswer> quietPlayed;
  Drill(quiet, quietPlayed);
  ASSERT_EQ(quiet.Run(RunTonaril), 0);
  EXPECT_EQ(quiet.MidiOutBytes, plain.MidiOutBytes);
  EXPECT_EQ(quiet.MidiOutTimes, plain.MidiOutTimes);
  EXPECT_GT(never.Asked, 0);

  // Asked once at the first question: its note again, the sound hook told it is the second play,
  // the question's screen drawn again, and the answer counted with one replay.
  ModuleState::ResetAll();
  Again once;
  SetPlayAgainSource(&Again::Source, &once);
  Hook hook{nullptr, {}};
  SetQuestionSoundSource(&Hook::Source, &hook);
  Replays replays;
  SetAnswerSink(&Replays::Sink, &replays);
  ScriptedPc pc;
  tonaril::test::PassStartMenus(pc);
  WhenAsked(pc, 1).Do([&once](ScriptedPc&) { once.Wanted = true; }, "the host's key");
  pc.WhenScreen([](const ScriptedPc& p) { return tonaril::test::NotesPlayed(p).size() == 2; },
                "the play asked for");
  tonaril::test::Answer(pc, 1, 0);
  WhenAsked(pc, 2).Type("q");
  ASSERT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(Trace(pc), "P0 N N N");
  ASSERT_EQ(hook.Cues.size(), 3u);
  EXPECT_EQ(hook.Cues[1].Play, 2);
  EXPECT_EQ(hook.Cues[1].Note, hook.Cues[0].Note);
  EXPECT_EQ(replays.Handed, (std::vector<int>{1}));
}

}  // namespace
