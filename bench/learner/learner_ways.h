#pragma once
// The simulated learner run through one of the ways Tonaril draws its questions, answer by answer,
// until it names enough pitch classes of what it practises at a chance, or a cap of answers:
//
// - plain: the program's own draw (its RandomNote, no source installed), the learner practising the
//   fixed set of seven, C D E F G A B, from the first answer on, as a user who chose that set;
// - focus: the same set, the pitch class chosen by the host's --focus source (FocusSource);
// - course: the host's --course run (CourseRun: CourseProgress, CourseSource, the real criterion),
//   started at level 1 with no history, the learner practising the level's pitch classes.
//
// The octave is the program's draw over the settings' default range in every way; the learner does
// not hear it. A run's seed seeds the program's draw, the host's source and the learner, each a
// stream of its own, alike in every way.
#include <array>
#include <cstdint>
#include <vector>

#include "learner/learner_model.h"

namespace bench {

enum class Way { Plain, Focus, Course };

struct WaySetup {
  uint32_t Seed = 1;
  int Cap = 30000;                     // answers at most
  std::vector<int> Goals = {3, 5, 7};  // pitch classes named at the chance, each counted apart
  double Chance = 0.9;
  LearnerParameters Learner;
};

struct WayRun {
  // For each goal, the answers after which the learner first named that many of its practised set
  // at the chance; 0 when it did not within the cap.
  std::vector<int> AnswersTo;
  int Answers = 0;      // given in all: up to the last goal, or the cap
  int CourseLevel = 0;  // the course's level then (course only)
  // The course only, for each level from 2 on that it reached (index: the level): the answers
  // before its first question, and at the pass of the level before it, how many of that level's
  // pitch classes the learner named at the chance and their mean true chance; -1 where not reached.
  std::array<int, 11> LevelAt{};
  std::array<int, 11> NamedAtPass{};
  std::array<double, 11> ChanceAtPass{};
};

WayRun RunWay(Way way, const WaySetup& setup);

// The fixed set of the plain and focus ways: the program's first seven of its practice order.
std::vector<int> PlainSet();

}  // namespace bench
