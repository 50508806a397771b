#pragma once
// A simulated learner of pitch classes, for the bench that runs it through the ways of drawing
// questions. A small model, its parameters in LearnerParameters:
//
// - Each pitch class p has a skill s(p) in [0, 1], 0 at the start.
// - Its clarity within the practised set S is the product, over the other pitch classes q of S
//   within two semitones of it (around the circle), of 1 - Confusion(d) * (1 - s(q)), d their
//   distance: a neighbour not yet learnt blurs it, a learnt one does not.
// - The learner knows the answer with the chance k = s(p) * clarity; otherwise it guesses one of S
//   at random, so that its chance of naming p right is k + (1 - k) / |S|.
// - Its response time is FastMs + (SlowMs - FastMs) * (1 - k), times a log-normal spread.
// - Each question on p moves s(p) towards 1 by rate * clarity of what is left: LearnRate after a
//   right answer, ComparisonRate after a wrong one (the drill then plays the right note and the
//   answer by turns). Practice among unlearnt neighbours teaches less, as what is heard is mixed
//   up with them. There is no forgetting, and the learner never replays a note.
#include <array>
#include <random>
#include <vector>

namespace bench {

struct LearnerParameters {
  double LearnRate = 0.002;          // of the skill still to gain, per right answer at full clarity
  double ComparisonRate = 0.004;     // the same after a wrong answer and its comparison
  double SemitoneConfusion = 0.5;    // of the clarity an unlearnt neighbour a semitone away takes
  double WholeToneConfusion = 0.25;  // the same two semitones away
  int SlowMs = 3500;                 // the response time knowing nothing
  int FastMs = 900;                  // knowing for sure
  double TimeSpread = 0.25;          // the standard deviation of the log of a time's factor
};

// What the learner does with one question.
struct LearnerAnswer {
  int Named = 0;  // the pitch class it named
  bool Right = false;
  int ResponseMs = 0;
};

class Learner {
 public:
  explicit Learner(LearnerParameters parameters = {}) : Given(parameters) {}

  const LearnerParameters& Parameters() const { return Given; }
  double Skill(int pitchClass) const { return Skills[Index(pitchClass)]; }
  void SetSkill(int pitchClass, double skill) { Skills[Index(pitchClass)] = skill; }

  // How clearly p stands apart from the rest of the practised set (1: no unlearnt neighbour).
  double Clarity(int pitchClass, const std::vector<int>& practised) const;
  // The chance of knowing p among the practised set, s(p) * clarity, without a guess's luck.
  double Knowing(int pitchClass, const std::vector<int>& practised) const;
  // The true chance of naming p right among the practised set, a right guess included.
  double Chance(int pitchClass, const std::vector<int>& practised) const;
  // The median response time: its spread is a factor around it.
  double MedianResponseMs(int pitchClass, const std::vector<int>& practised) const;
  // How many pitch classes of the practised set it names at least at this chance.
  int NamedAtLeast(double chance, const std::vector<int>& practised) const;

  // The answer to a question on p, drawn with random; then the practice's effect on s(p).
  LearnerAnswer Answer(int pitchClass, const std::vector<int>& practised, std::mt19937& random);
  // The effect of one question on p and its feedback (right, or the comparison after a wrong one).
  void Practise(int pitchClass, bool right, const std::vector<int>& practised);

 private:
  static int Index(int pitchClass) { return (pitchClass % 12 + 12) % 12; }

  LearnerParameters Given;
  std::array<double, 12> Skills{};
};

}  // namespace bench
