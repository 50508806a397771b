#pragma once
// Whole runs of the program on the scripted PC, start-up to "Bye": a fresh scratch directory for
// the settings file, the user's steps through the start-up menus and the questions, and what the
// tests look at on the screen and in MIDI OUT.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/services/bios_video.h"
#include "practice/practice_loop.h"
#include "practice/settings.h"
#include "shared/module_state.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"

namespace tonaril::test {

constexpr uint64_t Ms = 1000;  // virtual microseconds

inline std::vector<int> NotesPlayed(const ScriptedPc& pc) {
  std::vector<int> notes;
  for (const auto& m : pc.MidiOutMessages) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) notes.push_back(m[1]);
  }
  return notes;
}

// The 80 x 25 screen with these rows at the top and blank rows below.
inline std::string ScreenOf(const std::vector<std::string>& rows) {
  std::string text;
  for (int row = 0; row < pc::TextRows; ++row) {
    std::string line = row < static_cast<int>(rows.size()) ? rows[row] : "";
    line.resize(pc::TextColumns, ' ');
    text += line;
    if (row + 1 < pc::TextRows) text += '\n';
  }
  return text;
}

inline bool RowIs(const ScriptedPc& pc, int row, const std::string& text) {
  std::string line = text;
  line.resize(pc::TextColumns, ' ');
  return pc.Row(row) == line;
}

// Both start-up menus taken as they open.
inline void PassStartMenus(ScriptedPc& pc) {
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
}

// The question screen of question n, once the note has sounded.
inline ScriptedPc& WhenAsked(ScriptedPc& pc, int n) {
  return pc.WhenScreen(
      [n](const ScriptedPc& p) {
        return RowIs(p, 7, "Note Number " + std::to_string(n)) &&
               p.Row(9).starts_with("Play the note");
      },
      "question " + std::to_string(n));
}

// Answers question n with the question's note moved by shift semitones.
inline void Answer(ScriptedPc& pc, int n, int shift) {
  WhenAsked(pc, n).Do(
      [shift](ScriptedPc& p) {
        const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + shift), 64};
        p.Machine().FeedMidiIn(bytes, 3);
      },
      "answer " + std::to_string(shift));
}

// A shift that keeps the answer's pitch class, in another octave.
inline int OtherOctave() { return Practice.CurrentNote + 12 <= 127 ? 12 : -12; }

class PracticeRun : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
  static std::string FileText() {
    std::ifstream in(SettingsFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteFile(const std::string& text) {
    std::ofstream out(SettingsFileName, std::ios::binary);
    out << text;
  }
  // The program ended through the exit handler: a clean screen with "Bye" alone.
  static void ExpectBye(const ScriptedPc& pc) {
    EXPECT_EQ(pc.Screen(), ScreenOf({"Bye"})) << ScreenDiff(ScreenOf({"Bye"}), pc.Screen());
  }

  tonaril::test::ScratchDirectory Dir;
};

}  // namespace tonaril::test
