// The question source the host may install: with none the drill draws as always, evenly over the
// set and the octaves; with one, the source chooses the pitch class and the octave stays the
// drill's own first draw.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "practice/practice_loop.h"
#include "practice/practice_set.h"
#include "practice/question_source.h"
#include "practice/settings.h"
#include "shared/module_state.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

class QuestionSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleState::ResetAll();
    Settings.LowOctave = 3;
    Settings.OctaveCount = 4;
    Settings.NoteCount = 3;
    SeedRandom();
  }
  void TearDown() override { SetQuestionSource(nullptr, nullptr); }
  ScriptedPc pc;
};

// Counts that a fair draw keeps within 4.5 standard deviations of their mean (it breaks that
// about once in 150000 runs; a draw that favours one value breaks it at once).
void ExpectEven(const std::vector<int>& counts, int draws, const char* what) {
  const double p = 1.0 / static_cast<double>(counts.size());
  const double sd = std::sqrt(draws * p * (1 - p));
  for (size_t k = 0; k < counts.size(); ++k)
    EXPECT_NEAR(counts[k], draws * p, 4.5 * sd) << what << " " << k;
}

TEST_F(QuestionSourceTest, WithoutASourceTheDrawIsEvenOverTheSetAndTheOctaves) {
  constexpr int Draws = 60000;
  std::vector<int> byIndex(3), byOctave(4);
  for (int i = 0; i < Draws; ++i) {
    const int note = RandomNote();
    const int octave = note / 12 - Settings.LowOctave;
    ASSERT_GE(octave, 0);
    ASSERT_LT(octave, 4);
    ++byOctave[octave];
    for (int k = 0; k < 3; ++k)
      if (PracticeOrder[k] == note % 12) ++byIndex[k];
  }
  EXPECT_EQ(byIndex[0] + byIndex[1] + byIndex[2], Draws);
  ExpectEven(byIndex, Draws, "pitch class");
  ExpectEven(byOctave, Draws, "octave");
}

struct Recorded {
  std::vector<int> Counts;  // the set sizes it was asked with
  int Answer = 1;
};

int Source(void* context, const uint8_t* pitchClasses, int count) {
  auto* recorded = static_cast<Recorded*>(context);
  EXPECT_EQ(pitchClasses[0], 0);  // the practice order: C D E ...
  EXPECT_EQ(pitchClasses[1], 2);
  recorded->Counts.push_back(count);
  return recorded->Answer;
}

TEST_F(QuestionSourceTest, TheSourceChoosesThePitchClassAndTheOctaveIsTheFirstDraw) {
  Recorded recorded;
  SetQuestionSource(&Source, &recorded);
  std::vector<int> byOctave(4);
  constexpr int Draws = 20000;
  for (int i = 0; i < Draws; ++i) {
    std::mt19937 copy = Practice.Generator;
    const int octave = std::uniform_int_distribution<int>(0, 3)(copy);
    const int note = RandomNote();
    ASSERT_EQ(note, 36 + 2 + 12 * octave);  // D, in the octave drawn first
    // Only the octave was drawn: the generator moved as far as that one draw.
    ASSERT_EQ(Practice.Generator, copy);
    ++byOctave[octave];
  }
  EXPECT_EQ(recorded.Counts, std::vector<int>(Draws, 3));
  ExpectEven(byOctave, Draws, "octave");
}

TEST_F(QuestionSourceTest, AnIndexOutsideTheSetFallsBackToThePlainDraw) {
  Recorded recorded;
  SetQuestionSource(&Source, &recorded);
  for (const int bad : {-1, 3, 12}) {
    recorded.Answer = bad;
    std::mt19937 copy = Practice.Generator;
    const int octave = std::uniform_int_distribution<int>(0, 3)(copy);
    const int index = std::uniform_int_distribution<int>(0, 2)(copy);
    EXPECT_EQ(RandomNote(), 36 + PracticeOrder[index] + 12 * octave) << bad;
  }
}

// The program's start-up resets its modules; the source installed before it stays.
TEST_F(QuestionSourceTest, TheSourceOutlivesTheModuleReset) {
  Recorded recorded;
  SetQuestionSource(&Source, &recorded);
  ModuleState::ResetAll();
  Settings.NoteCount = 3;
  Settings.OctaveCount = 4;
  Settings.LowOctave = 3;
  EXPECT_EQ(RandomNote() % 12, 2);
  EXPECT_EQ(recorded.Counts.size(), 1u);
}

}  // namespace
