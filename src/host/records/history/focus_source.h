#pragma once
// --focus: the source of questions the host hands the program. It chooses each question's pitch
// class from the practice set with the shares of focus_weights, from the history's last answers
// (read when the first question or answer comes) and this run's answers as they come; the octave
// stays the program's own draw.
//
// The program's entry installs Source as the program's question source, with this as its context,
// and hands it every answer (Answered). Everything runs on the program's thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/records/history/focus_weights.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/keys/musical_key.h"

namespace host {

class FocusSource {
 public:
  // history: the answers kept so far, oldest first.
  FocusSource(const std::vector<StoredAnswer>& history, uint32_t seed);
  // past: the tally of the answers kept so far, asked once, before the first question or answer.
  FocusSource(std::function<FocusTally()> past, uint32_t seed);

  // The index into pitchClasses[0 .. count) of the pitch class to ask.
  int Pick(const uint8_t* pitchClasses, int count);
  // An answer to a question on this note (a MIDI note number or a pitch class).
  void Answered(int questionNote, bool correct);

  // In a key: the set's pitch classes stand for degrees in the mode, and the texts name those.
  void NameDegrees(KeyMode mode) { Degrees = mode; }

  // The set last asked from, and each of its pitch classes' shares now, in the same order.
  const std::vector<int>& Set() const { return LastSet; }
  std::vector<double> Shares() const { return FocusShares(Tally, LastSet); }
  // For the status line: "focus: D 78%", the notes asked more than an even share, most first.
  std::string StatusText() const;
  // The line after "Bye": each note's share at its first question and now.
  std::string SummaryText(bool unicode) const;

  static int Source(void* context, const uint8_t* pitchClasses, int count) {
    return static_cast<FocusSource*>(context)->Pick(pitchClasses, count);
  }

 private:
  void ReadPast();
  // A pitch class of the set as the texts name it.
  const char* Name(int pitchClass) const;

  FocusTally Tally;
  std::function<FocusTally()> Past;  // until it is read
  std::mt19937 Generator;
  std::vector<int> LastSet;
  std::array<double, 12> FirstShare{};  // at the first question of the run that asked from a set
  std::array<bool, 12> Seen{};          // with it; and the order they were first in a set
  std::vector<int> SeenOrder;
  std::optional<KeyMode> Degrees;
};

}  // namespace host
