// The learner bench's model: its chance and time as its skill and its neighbours' stand, what one
// question teaches it, and its answers drawn from that chance.
#include "learner/learner_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using bench::Learner;

const std::vector<int> Whole = {0, 2, 4, 5, 7, 9, 11};  // C D E F G A B
const std::vector<int> Thirds = {0, 4, 8};              // C E G#

TEST(LearnerModel, KnowingNothingItGuessesAndKnowingAloneItIsSure) {
  Learner learner;
  EXPECT_DOUBLE_EQ(learner.Chance(0, Whole), 1.0 / 7);
  EXPECT_DOUBLE_EQ(learner.Chance(4, Thirds), 1.0 / 3);
  EXPECT_DOUBLE_EQ(learner.MedianResponseMs(0, Whole), learner.Parameters().SlowMs);
  for (const int pitchClass : Thirds) learner.SetSkill(pitchClass, 1);
  EXPECT_DOUBLE_EQ(learner.Chance(4, Thirds), 1);
  EXPECT_DOUBLE_EQ(learner.MedianResponseMs(4, Thirds), learner.Parameters().FastMs);
  EXPECT_EQ(learner.NamedAtLeast(0.9, Thirds), 3);
}

// Each practice of a pitch class raises its chance and shortens its time, more after a wrong
// answer (its comparison heard) than after a right one, and less among unlearnt neighbours.
TEST(LearnerModel, PracticeRaisesTheChanceMostAfterAComparisonAndLeastAmongUnlearntNeighbours) {
  struct Case {
    const char* What;
    const std::vector<int>* Set;
    int PitchClass;
  };
  const Case cases[] = {{"C among C E G#", &Thirds, 0},
                        {"C among C D E F G A B", &Whole, 0},
                        {"G among C D E F G A B", &Whole, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Learner right, wrong;
    double lastChance = right.Chance(c.PitchClass, *c.Set);
    double lastMs = right.MedianResponseMs(c.PitchClass, *c.Set);
    for (int n = 0; n < 50; ++n) {
      right.Practise(c.PitchClass, true, *c.Set);
      wrong.Practise(c.PitchClass, false, *c.Set);
      const double chance = right.Chance(c.PitchClass, *c.Set);
      EXPECT_GT(chance, lastChance) << "after " << n + 1;
      EXPECT_LT(right.MedianResponseMs(c.PitchClass, *c.Set), lastMs) << "after " << n + 1;
      EXPECT_GT(wrong.Chance(c.PitchClass, *c.Set), chance) << "after " << n + 1;
      lastChance = chance;
      lastMs = right.MedianResponseMs(c.PitchClass, *c.Set);
    }
    // Only the pitch class practised learns.
    for (int other = 0; other < 12; ++other) {
      if (other == c.PitchClass) continue;
      EXPECT_EQ(right.Skill(other), 0) << other;
    }
  }
  Learner alone, crowded;
  for (int n = 0; n < 50; ++n) {
    alone.Practise(0, true, Thirds);
    crowded.Practise(0, true, Whole);
  }
  EXPECT_GT(alone.Skill(0), crowded.Skill(0));
}

// C learnt, beside one other pitch class at a distance and with a skill: an unlearnt neighbour a
// semitone away takes more of its chance than one two semitones away; one learnt, or farther,
// takes none.
TEST(LearnerModel, AnUnlearntNeighbourLowersTheChanceTheCloserTheMore) {
  struct Case {
    int Other;
    double OtherSkill;
    double Clarity;
  };
  const bench::LearnerParameters given;
  const Case cases[] = {
      {1, 0, 1 - given.SemitoneConfusion},
      {11, 0, 1 - given.SemitoneConfusion},
      {2, 0, 1 - given.WholeToneConfusion},
      {10, 0, 1 - given.WholeToneConfusion},
      {1, 0.5, 1 - given.SemitoneConfusion / 2},
      {1, 1, 1},
      {2, 1, 1},
      {3, 0, 1},
      {6, 0, 1},
      {9, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beside " << c.Other << " at skill " << c.OtherSkill);
    Learner learner;
    learner.SetSkill(0, 1);
    learner.SetSkill(c.Other, c.OtherSkill);
    const std::vector<int> set = {0, c.Other};
    EXPECT_DOUBLE_EQ(learner.Clarity(0, set), c.Clarity);
    EXPECT_DOUBLE_EQ(learner.Chance(0, set), c.Clarity + (1 - c.Clarity) / 2);
  }
  // Two unlearnt neighbours take more than one; one not in the set takes nothing.
  Learner learner;
  learner.SetSkill(0, 1);
  EXPECT_LT(learner.Chance(0, {0, 1, 11}), learner.Chance(0, {0, 1}));
  EXPECT_DOUBLE_EQ(learner.Chance(0, {0, 4}), 1);
  EXPECT_EQ(learner.NamedAtLeast(0.9, {0, 1, 11}), 0);
}

// Answers drawn from the model: their share right is its chance, their median time its mean, and
// each one teaches the pitch class asked.
TEST(LearnerModel, AnswersAreRightAsOftenAsItsChanceSaysAndTeach) {
  const std::vector<int> set = {0, 4, 8, 2};  // D two semitones from C and from E, unlearnt
  const double clarity = std::pow(1 - bench::LearnerParameters{}.WholeToneConfusion, 2);
  for (const double skill : {0.0, 0.6, 1.0}) {
    SCOPED_TRACE(testing::Message() << "skill " << skill);
    const double knowing = skill * clarity;
    const double chance = knowing + (1 - knowing) / 4;
    std::mt19937 random(7);
    Learner model;
    model.SetSkill(2, skill);
    ASSERT_NEAR(model.Chance(2, set), chance, 1e-12);
    const int draws = 20000;
    int right = 0;
    std::vector<int> times;
    for (int n = 0; n < draws; ++n) {
      Learner learner = model;  // each draw from the same state
      const bench::LearnerAnswer answer = learner.Answer(2, set, random);
      right += answer.Right ? 1 : 0;
      EXPECT_EQ(answer.Right, answer.Named == 2);
      times.push_back(answer.ResponseMs);
      if (skill < 1) {
        EXPECT_GT(learner.Skill(2), skill);
      }
    }
    EXPECT_NEAR(static_cast<double>(right) / draws, chance, 0.015);
    std::nth_element(times.begin(), times.begin() + draws / 2, times.end());
    EXPECT_NEAR(times[draws / 2], model.MedianResponseMs(2, set),
                0.03 * model.MedianResponseMs(2, set));
  }
}

}  // namespace
