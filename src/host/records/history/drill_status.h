#pragma once
// This run's drill as the status line tells it: the verdict on the last answer for VerdictMicros
// (until the next answer at most), and with a goal of so many answers the count towards it, then
// that it is reached and how the answers so far compare with the last session on the same notes.
// Times are the host's clock (the virtual clock in tests). Program thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/records/history/stats_tables.h"
#include "host/records/keys/musical_key.h"

namespace host {

class DrillStatus {
 public:
  static constexpr uint64_t VerdictMicros = 3'000'000;

  struct Setup {
    int Goal = 0;         // answers; 0 for none
    bool Unicode = true;  // a tick and a cross beside the verdict
    // The sessions of the history read at start, oldest first (Tabulate's PerSession).
    std::vector<SessionTally> Past;
    // Or, when given, the last session on a set of so many notes, in a key (keyed) or not, asked
    // at the answer that reaches the goal (rather than Past's).
    std::function<std::optional<SessionTally>(int noteCount, bool keyed)> LastSessionOn = nullptr;
  };
  explicit DrillStatus(Setup setup) : Given(std::move(setup)) {}

  // key: the key the question was asked in, none outside a key; instrument: the question's when it
  // was not the settings' patch ("vibraphone"), "" otherwise.
  void Answered(int questionNote, int answerNote, bool correct, int noteCount, uint64_t nowMicros,
                std::optional<MusicalKey> key = std::nullopt, std::string instrument = {});

  // "right: D, 3 in a row  7/20", "right: D (vibraphone)", in a key "right: 3 (F#)" and
  // "wrong: 3 (F#), you played 4 (G)"; "" when there is nothing to tell.
  std::string Text(uint64_t nowMicros) const;
  std::string VerdictText(uint64_t nowMicros) const;
  // When Text changes without another answer: the verdict's end, while it shows.
  std::optional<uint64_t> ChangesAt(uint64_t nowMicros) const;
  std::string GoalText() const;
  // The line after "Bye" on the goal; "" without one.
  std::string SummaryText() const;

 private:
  struct Verdict {
    int Asked = 0;  // pitch classes
    int Played = 0;
    bool Correct = false;
    uint64_t AtMicros = 0;
    std::optional<MusicalKey> Key;
    std::string Instrument;
  };
  // The last session before this one on a set of this size, in a key or not, if any.
  std::optional<SessionTally> LastOn(int noteCount, bool keyed) const;
  // A pitch class as the verdict names it: in a key its degree and note, "3 (F#)".
  static std::string Named(int pitchClass, const std::optional<MusicalKey>& key);
  std::string Comparison() const;

  Setup Given;
  int Count = 0;
  int Streak = 0;
  int GoalRight = 0;  // right answers among the first Goal
  // The last session on the set in force at the Goal-th answer, found then.
  std::optional<SessionTally> Compared;
  std::optional<Verdict> Last;
};

}  // namespace host
