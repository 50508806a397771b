// The status line's layout: at the widths terminals have, for every combination of the notices the
// line carries, what matters stays whole, the parts keep their order, nothing is cut inside a word,
// and what gave way had no room.
#include "host/console/piano/status_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/console/piano/status_line.h"

namespace {

using host::LayOutStatus;
using host::StatusLayout;
using host::StatusPart;
using host::StatusRank;

StatusPart Part(std::vector<std::string> forms, StatusRank rank, bool droppable = true) {
  return {std::move(forms), rank, droppable};
}

// One combination of what the line can carry, each notice optional.
struct Line {
  std::vector<StatusPart> Left;
  StatusPart Right;
};

// The line's parts as the host makes them: the switch, the drill's verdict and goal, the course,
// the focus, the history's warning, MIDI IN and OUT, the patch; the keys text at the right end.
Line Compose(int verdict, int goal, bool focus, bool history, bool noAudio, bool midiGone,
             bool keyboardPiano, bool course = false) {
  Line line;
  line.Left.push_back(noAudio ? Part({"[x] synth: no audio output: try --audio=alsa"},
                                     StatusRank::Vital, false)
                              : Part({"[x] synth: pulseaudio", "[x] synth"}, StatusRank::Wiring,
                                     false));
  const char* verdicts[] = {nullptr, "\u2713 right: D, 3 in a row",
                            "\u2717 wrong: 3 (F#), you played 4 (G) \u00B7 Strings"};
  if (verdicts[verdict]) line.Left.push_back(Part({verdicts[verdict]}, StatusRank::Vital));
  const char* goals[] = {nullptr, "7/20", "goal reached: 20 answers, 85 % (last time 80 %)"};
  if (goals[goal]) line.Left.push_back(Part({goals[goal]}, StatusRank::Vital));
  if (course) {
    line.Left.push_back(Part({"level 3: C E G# D +F# \u00B7 17/20 right \u00B7 1.6 s",
                              "level 3 \u00B7 +F# \u00B7 17/20 right \u00B7 1.6 s"},
                             StatusRank::Vital));
    line.Left.back().ShortensAt = StatusRank::Wiring;
  }
  if (focus) line.Left.push_back(Part({"focus: F# G A", "focus"}, StatusRank::Drill));
  if (history) line.Left.push_back(Part({"history waiting: file locked"}, StatusRank::Vital));
  line.Left.push_back(midiGone ? Part({"in JACK: server gone"}, StatusRank::Vital)
                               : Part({"in ALSA Tonaril:midi_in +2 inputs", "in 2"},
                                      StatusRank::Wiring));
  line.Left.push_back(Part({"out Tonaril:midi_out"}, StatusRank::Wiring));
  line.Left.push_back(Part({"ch 2 \u00B7 Acoustic Grand Piano", "ch 2"}, StatusRank::Wiring));
  line.Right = keyboardPiano
                   ? Part({"keyboard piano C4-C5 (C O Q work), F12: PC keys", "F12: PC keys"},
                          StatusRank::Drill)
                   : Part({"F12: keyboard piano"}, StatusRank::Hint);
  return line;
}

int Cells(const std::string& text) { return static_cast<int>(host::Widen(text).size()); }

// Which form of each part the layout shows, read back from its text in order: each part is one of
// its forms whole, or absent. nullopt when the text is not such a sequence.
std::optional<std::vector<int>> ReadBack(const std::vector<StatusPart>& parts,
                                         const std::u32string& text) {
  std::vector<int> shown(parts.size());
  size_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    shown[i] = static_cast<int>(parts[i].Forms.size());
    for (size_t f = 0; f < parts[i].Forms.size(); ++f) {
      const std::u32string form = host::Widen(parts[i].Forms[f]);
      const std::u32string gap = at == 0 ? U"" : U"  ";
      const std::u32string piece = gap + form;
      const size_t end = at + piece.size();
      if (text.compare(at, piece.size(), piece) == 0 && (end == text.size() || text[end] == U' ')) {
        shown[i] = static_cast<int>(f);
        at = end;
        break;
      }
    }
  }
  if (at != text.size()) return std::nullopt;
  return shown;
}

int Total(const std::vector<StatusPart>& left, const std::vector<int>& shown,
          const StatusPart& right, int rightForm) {
  int cells = 0, count = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (shown[i] >= static_cast<int>(left[i].Forms.size())) continue;
    cells += Cells(left[i].Forms[shown[i]]) + (count++ > 0 ? 2 : 0);
  }
  if (rightForm < static_cast<int>(right.Forms.size()))
    cells += Cells(right.Forms[rightForm]) + (cells > 0 ? 1 : 0);
  return cells;
}

TEST(StatusLayout, EveryCombinationKeepsWhatMattersWholeAndGivesWayOnlyWhereThereIsNoRoom) {
  for (const int width : {80, 100, 120, 132}) {
    for (int verdict = 0; verdict < 3; ++verdict) {
      for (int goal = 0; goal < 3; ++goal) {
        for (int flags = 0; flags < 64; ++flags) {
          const Line line = Compose(verdict, goal, flags & 1, flags & 2, flags & 4, flags & 8,
                                    flags & 16, flags & 32);
          const StatusLayout layout = LayOutStatus(line.Left, line.Right, width);
          SCOPED_TRACE("width " + std::to_string(width) + ", verdict " + std::to_string(verdict) +
                       ", goal " + std::to_string(goal) + ", flags " + std::to_string(flags));
          // What cannot give way: every vital part at its shortest form, and the switch.
          std::vector<StatusPart> kept;
          for (const StatusPart& part : line.Left) {
            if (part.Rank == StatusRank::Vital)
              kept.push_back(Part({part.Forms.back()}, part.Rank));
            if (part.Rank != StatusRank::Vital && !part.Droppable)
              kept.push_back(Part({part.Forms.back()}, part.Rank));
          }
          std::u32string keptText;
          for (const StatusPart& part : kept)
            keptText += (keptText.empty() ? U"" : U"  ") + host::Widen(part.Forms[0]);
          if (static_cast<int>(keptText.size()) > width) {
            // Cut at a blank: a prefix of what cannot give way, whole words, then the mark.
            ASSERT_FALSE(layout.Left.empty());
            EXPECT_EQ(layout.Left.back(), U'>');
            EXPECT_LE(static_cast<int>(layout.Left.size()), width);
            const std::u32string cut = layout.Left.substr(0, layout.Left.size() - 1);
            EXPECT_EQ(keptText.compare(0, cut.size(), cut), 0);
            EXPECT_EQ(keptText[cut.size()], U' ');
            EXPECT_TRUE(layout.Right.empty());
            continue;
          }
          const auto shown = ReadBack(line.Left, layout.Left);
          ASSERT_TRUE(shown) << "not whole parts in order";
          int rightForm = static_cast<int>(line.Right.Forms.size());
          for (size_t f = 0; f < line.Right.Forms.size(); ++f) {
            if (layout.Right == host::Widen(line.Right.Forms[f])) rightForm = static_cast<int>(f);
          }
          const int rightForms = static_cast<int>(line.Right.Forms.size());
          ASSERT_TRUE(layout.Right.empty() || rightForm < rightForms);

          EXPECT_LE(Total(line.Left, *shown, line.Right, rightForm), width);
          EXPECT_LT((*shown)[0], static_cast<int>(line.Left[0].Forms.size())) << "no switch";
          EXPECT_EQ(layout.SwitchCells, Cells(line.Left[0].Forms[(*shown)[0]]));
          // A vital part shows (a form of it); a shorter form only where nothing else gave way
          // more, which the check below of each part's longer form tells.
          for (size_t i = 0; i < line.Left.size(); ++i) {
            if (line.Left[i].Rank == StatusRank::Vital) {
              EXPECT_LT((*shown)[i], static_cast<int>(line.Left[i].Forms.size()))
                  << line.Left[i].Forms[0] << " was dropped";
              if (line.Left[i].Forms.size() == 1) {
                EXPECT_EQ((*shown)[i], 0) << line.Left[i].Forms[0] << " is not whole";
              }
            }
          }
          // A part that shortens at the wiring's turn does so once the wiring is at its shortest
          // and before it is dropped: its longer form had no room then, the hints gone, the wiring
          // short, the rest whole.
          for (size_t i = 0; i < line.Left.size(); ++i) {
            if (line.Left[i].ShortensAt != StatusRank::Wiring || (*shown)[i] == 0) continue;
            std::vector<int> then(line.Left.size(), 0);
            for (size_t j = 0; j < line.Left.size(); ++j) {
              const StatusPart& part = line.Left[j];
              const int forms = static_cast<int>(part.Forms.size());
              if (part.Rank == StatusRank::Hint) then[j] = forms;
              if (part.Rank == StatusRank::Wiring) then[j] = forms - 1;
            }
            then[i] = (*shown)[i] - 1;
            const int rightThen = line.Right.Rank == StatusRank::Hint ? rightForms : 0;
            EXPECT_GT(Total(line.Left, then, line.Right, rightThen), width)
                << line.Left[i].Forms[0] << " was shortened before the wiring";
          }
          // Each part that gave way had no room for its next longer form.
          for (size_t i = 0; i <= line.Left.size(); ++i) {
            std::vector<int> more = *shown;
            int moreRight = rightForm;
            int& form = i < line.Left.size() ? more[i] : moreRight;
            if (form == 0) continue;
            --form;
            EXPECT_GT(Total(line.Left, more, line.Right, moreRight), width)
                << "part " << i << " gave way with room to spare";
          }
        }
      }
    }
  }
}

TEST(StatusLayout, AtEightyColumnsWithTheKeyboardPianoOnAWrongAnswerShowsWhatWasPlayed) {
  const Line line = Compose(2, 1, false, false, false, false, true);
  const StatusLayout layout = LayOutStatus(line.Left, line.Right, 80);
  const std::u32string left = layout.Left;
  EXPECT_NE(left.find(U"you played 4 (G) \u00B7 Strings  7/20"), std::u32string::npos);
  EXPECT_EQ(layout.Right, U"F12: PC keys");
  EXPECT_EQ(left.substr(0, 3), U"[x]");
}

// The course's notice as the host gives it, with its level's notes and in a narrow form with the
// note the level added: the notes at 120 columns, the wiring short beside them, and the note added
// at 80, where the notes have no room even beside the wiring at its shortest.
TEST(StatusLayout, TheCourseShowsItsLevelsNotesWhereTheLineIsWideEnough) {
  host::PianoStatus status;
  status.Audio = "jack";
  status.MidiIn = "JACK Tonaril:midi_in +1 input";
  status.InputsConnected = 1;
  status.MidiOut = "Tonaril:midi_out";
  status.Program = "ch 1 \u00B7 Acoustic Grand Piano";
  const std::string wide = "level 3: C E G# D +F# \u00B7 17/20 right \u00B7 1.6 s";
  const std::string narrow = "level 3 \u00B7 +F# \u00B7 17/20 right \u00B7 1.6 s";
  const struct {
    int Width;
    const char* Verdict;
    std::string Line;
  } cases[] = {
      {120, "",
       "[x] synth: jack  " + wide +
           "  in 1  out Tonaril:midi_out  ch 1 \u00B7 Acoustic Grand Piano"},
      {120, "\u2713 right: D, 3 in a row",
       "[x] synth: jack  \u2713 right: D, 3 in a row  " + wide +
           "  in 1  out Tonaril:midi_out  ch 1"},
      {80, "", "[x] synth  " + narrow + "  in 1  out Tonaril:midi_out  ch 1"},
      {80, "\u2713 right: D, 3 in a row",
       "[x] synth  \u2713 right: D, 3 in a row  " + narrow + "  in 1"},
  };
  for (const auto& c : cases) {
    status.Notices = {{c.Verdict, true}, {wide, true, narrow}};
    const StatusLayout layout =
        LayOutStatus(host::StatusParts(status), host::KeysPartFor(status, false), c.Width);
    EXPECT_EQ(layout.Left, host::Widen(c.Line)) << c.Width << " " << c.Verdict;
  }
}

// Where the parts fit they are the whole text, and the keys hint, which is given up first, shows
// where there is room for it too.
TEST(StatusLayout, WhereEverythingFitsTheLineIsTheWholeText) {
  const Line line = Compose(0, 1, false, false, false, false, false);
  const std::u32string whole =
      host::Widen("[x] synth: pulseaudio  7/20  in ALSA Tonaril:midi_in +2 inputs  "
                  "out Tonaril:midi_out  ch 2 \u00B7 Acoustic Grand Piano");
  for (const int width : {120, 132, 140}) {
    const StatusLayout layout = LayOutStatus(line.Left, line.Right, width);
    EXPECT_EQ(layout.Left, whole) << width;
    EXPECT_EQ(layout.Right, width >= 134 ? U"F12: keyboard piano" : U"") << width;
    EXPECT_EQ(layout.SwitchCells, 21);
  }
}

// What matters and still does not fit is cut at a blank and marked; a narrow terminal gets no
// half-words, and none at all has room for nothing.
TEST(StatusLayout, VitalTextTooLongForTheWidthIsCutAtABlank) {
  const std::vector<StatusPart> left = {
      Part({"[ ] synth: off"}, StatusRank::Wiring, false),
      Part({"history off: folder read-only"}, StatusRank::Vital)};
  const StatusPart none;
  const struct {
    int Width;
    std::u32string Left;
  } cases[] = {
      {60, U"[ ] synth: off  history off: folder read-only"},
      {40, U"[ ] synth: off  history off: folder>"},
      {30, U"[ ] synth: off  history off:>"},
      {12, U"[ ] synth:>"},
      {2, U"[>"},
      {0, U""},
  };
  for (const auto& c : cases) {
    const StatusLayout layout = LayOutStatus(left, none, c.Width);
    EXPECT_EQ(layout.Left, c.Left) << c.Width;
    EXPECT_LE(static_cast<int>(layout.Left.size()), c.Width);
    EXPECT_LE(layout.SwitchCells, static_cast<int>(layout.Left.size()));
  }
}

}  // namespace
