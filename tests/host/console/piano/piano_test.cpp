// The on-screen piano as a model: which key a cell belongs to, what a click and its release send to
// the card's MIDI IN, the octave arrows, the middle C mark and the status line with its switch.
#include <gtest/gtest.h>

#include <optional>

#include "support/host/loopback_midi.h"
#include "host/sound/midi_systems/midi_host.h"
#include "host/console/piano/piano.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host::PanelMouse;

constexpr int Width = 80;
// At 80 columns: two octaves and the C above, C3 (48) to C5 (72), white keys from column 10, four
// columns apart; the arrows at columns 7..9 and 69..71. Keyboard rows are panel rows 1 to 3.
constexpr int KeyboardLeft = 10;
constexpr int Upper = 1, Bottom = 3;

class PianoTest : public ::testing::Test {
 protected:
  PianoTest()
      : Keys([this](const uint8_t* data, size_t count) { Sent.emplace_back(data, data + count); },
             [this] { return Status; }, [this] { Status.SynthOn = !Status.SynthOn; }) {
    Draw();
  }

  std::vector<std::vector<host::PanelCell>> Draw(int width = Width) {
    std::vector<std::vector<host::PanelCell>> cells;
    Keys.Draw(cells, width);
    return cells;
  }
  std::u32string RowText(int row, int width = Width) {
    const auto cells = Draw(width);
    std::u32string text;
    for (const auto& cell : cells[row]) text.push_back(cell.Glyph);
    return text;
  }
  void Click(int column, int row) { Keys.Mouse(PanelMouse::Press, column, row); }
  void Let() { Keys.Mouse(PanelMouse::Release, 0, 0); }

  host::PianoStatus Status{.MidiIn = "JACK Tonaril:midi_in",
                           .MidiOut = "Tonaril:midi_out",
                           .Audio = "jack",
                           .Notices = {},
                           .Program = ""};
  std::vector<Bytes> Sent;
  host::Piano Keys;
};

TEST_F(PianoTest, CellsMapToWhiteAndBlackKeys) {
  struct Case {
    int Column, Row;
    std::optional<int> Note;
  };
  const Case cases[] = {
      {10, Bottom, 48}, {10, Upper, 48},                   // C3: its left column is white up top
      {12, Bottom, 48}, {12, Upper, 49},                   // C#3 covers C's right column up top
      {13, Bottom, std::nullopt}, {13, Upper, 49},         // the gap between C and D; C# over it
      {14, Upper, 49}, {14, Bottom, 50}, {15, Upper, 50},  // D shows its middle column up top
      {20, Upper, 52}, {21, Upper, std::nullopt},          // E and F have no black key between
      {22, Upper, 53}, {24, Upper, 54},                    // F, F#
      {38, Bottom, 60},                                    // middle C
      {62, Upper, 70}, {62, Bottom, 71},                   // A#4 over B4's left column
      {63, Upper, 71}, {64, Upper, 71},                    // B4: no black key after it
      {66, Bottom, 72}, {68, Upper, 72},                   // the top C
      {69, Bottom, std::nullopt}, {9, Bottom, std::nullopt},
      {KeyboardLeft, 0, std::nullopt}, {KeyboardLeft, 4, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Keys.NoteAt(c.Column, c.Row, Width), c.Note) << c.Column << "," << c.Row;
  EXPECT_EQ(Keys.Octaves(Width), 2);
}

TEST_F(PianoTest, ClickPlaysChannelOneNoteOnVelocity80AndReleaseNoteOff) {
  Click(38, Bottom);
  EXPECT_EQ(Sent, (std::vector<Bytes>{{0x90, 60, 0x50}}));
  EXPECT_EQ(Keys.Held(), 60);
  Let();
  Click(12, Upper);
  Let();
  Let();  // a second release sends nothing
  EXPECT_EQ(Sent, (std::vector<Bytes>{
                      {0x90, 60, 0x50}, {0x80, 60, 0x40}, {0x90, 49, 0x50}, {0x80, 49, 0x40}}));
  EXPECT_EQ(Keys.Held(), std::nullopt);
}

TEST_F(PianoTest, GapsSendNothingAndSlidingPlaysEachKeyReached) {
  Click(13, Bottom);
  Keys.Mouse(PanelMouse::Drag, 14, Bottom);  // dragging without a key held plays nothing
  EXPECT_TRUE(Sent.empty());

  Click(38, Bottom);
  Keys.Mouse(PanelMouse::Drag, 39, Bottom);  // still middle C
  Keys.Mouse(PanelMouse::Drag, 42, Bottom);  // D4
  Keys.Mouse(PanelMouse::Drag, 41, Bottom);  // off the keys, into the gap
  Keys.Mouse(PanelMouse::Drag, 46, Bottom);  // nothing held any more
  EXPECT_EQ(Sent, (std::vector<Bytes>{
                      {0x90, 60, 0x50}, {0x80, 60, 0x40}, {0x90, 62, 0x50}, {0x80, 62, 0x40}}));
}

TEST_F(PianoTest, PressWithoutReportedReleaseLetsTheFirstKeyGo) {
  Click(38, Bottom);
  Click(42, Bottom);
  EXPECT_EQ(Sent, (std::vector<Bytes>{{0x90, 60, 0x50}, {0x80, 60, 0x40}, {0x90, 62, 0x50}}));
}

TEST_F(PianoTest, ArrowsShiftByOctavesWithinTheMidiRange) {
  EXPECT_EQ(Keys.ArrowAt(8, 2, Width), -1);
  EXPECT_EQ(Keys.ArrowAt(70, 2, Width), 1);
  EXPECT_EQ(Keys.ArrowAt(38, 2, Width), 0);

  Click(70, 2);
  EXPECT_EQ(Keys.LowestNote(Width), 60);
  Click(KeyboardLeft, Bottom);
  EXPECT_EQ(Sent, (std::vector<Bytes>{{0x90, 60, 0x50}}));  // the arrow itself sent nothing
  Let();
  for (int i = 0; i < 10; ++i) Click(70, 2);
  EXPECT_EQ(Keys.LowestNote(Width), 96);  // C7..C9 is the highest that stays within 127
  Click(8, 2);
  EXPECT_EQ(Keys.LowestNote(Width), 84);  // one click down from the limit, not from beyond it
  for (int i = 0; i < 10; ++i) Click(8, 2);
  EXPECT_EQ(Keys.LowestNote(Width), 0);
}

TEST_F(PianoTest, MiddleCIsMarkedAndEveryCNamed) {
  const auto cells = Draw();
  EXPECT_EQ(RowText(Bottom).substr(KeyboardLeft, 2), U"C3");
  EXPECT_EQ(RowText(Bottom).substr(38, 2), U"C4");
  EXPECT_EQ(RowText(Bottom).substr(66, 2), U"C5");
  EXPECT_EQ(cells[Bottom][38].Attribute & 0x0F, 0x04);  // red
  EXPECT_NE(cells[Bottom][KeyboardLeft].Attribute & 0x0F, 0x04);
  Click(70, 2);
  EXPECT_EQ(RowText(Bottom).substr(KeyboardLeft, 2), U"C4");
  EXPECT_EQ(Draw()[Bottom][KeyboardLeft].Attribute & 0x0F, 0x04);
}

TEST_F(PianoTest, DrawingShowsTheHeldKeyOnlyWhileHeld) {
  const uint8_t white = Draw()[Bottom][42].Attribute;
  const uint8_t black = Draw()[Upper][44].Attribute;
  EXPECT_NE(white, black);
  Click(44, Upper);  // D#4
  EXPECT_TRUE(Keys.Changed());
  const auto held = Draw();
  EXPECT_FALSE(Keys.Changed());
  EXPECT_NE(held[Upper][44].Attribute, black);
  EXPECT_EQ(held[Upper][46].Attribute, held[Upper][44].Attribute);  // the whole key
  EXPECT_EQ(held[Upper][43].Attribute, white);                     // not D4 beside it
  EXPECT_EQ(held[Bottom][42].Attribute, white);
  Let();
  EXPECT_TRUE(Keys.Changed());
  EXPECT_EQ(Draw()[Upper][44].Attribute, black);
}

TEST_F(PianoTest, WiderTerminalsGetMoreOctavesAroundMiddleC) {
  struct Case {
    int Width, Octaves, Lowest;
  };
  for (const auto& c : {Case{80, 2, 48}, Case{100, 3, 48}, Case{121, 4, 36}, Case{200, 6, 24}}) {
    EXPECT_EQ(Keys.Octaves(c.Width), c.Octaves) << c.Width;
    EXPECT_EQ(Keys.LowestNote(c.Width), c.Lowest) << c.Width;
    const auto cells = Draw(c.Width);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].size(), size_t(c.Width));
  }
}

host::PianoStatus Line(std::string in, std::string out, std::string audio, bool on = true,
                       std::string program = "") {
  host::PianoStatus status;
  status.MidiIn = std::move(in);
  status.MidiOut = std::move(out);
  status.Audio = std::move(audio);
  status.SynthOn = on;
  status.Program = std::move(program);
  return status;
}

TEST_F(PianoTest, StatusLineSaysWhereMidiGoesAndWhetherAudioIsOn) {
  struct Case {
    host::PianoStatus Status;
    std::string Line;
  };
  const Case cases[] = {
      {Line("JACK Tonaril:midi_in +1 input", "Tonaril:midi_out", "pulseaudio"),
       "[x] synth: pulseaudio  in JACK Tonaril:midi_in +1 input  out Tonaril:midi_out"},
      {Line("", "", "silent"), "[x] synth: silent  in piano only  out synth only"},
      {Line("ALSA 128:0 +2 inputs", "129:0", "loading", false),
       "[ ] synth: off  in ALSA 128:0 +2 inputs  out 129:0"},
      // Another part's notice comes right after the switch, where a narrow terminal still shows it.
      {{.MidiIn = "",
        .MidiOut = "",
        .Audio = "silent",
        .SynthOn = true,
        .Notices = {{"history off: file damaged", true}},
        .Program = ""},
       "[x] synth: silent  history off: file damaged  in piano only  out synth only"},
      {Line("JACK: server gone", "", "alsa", true, "ch 2 \u00B7 Acoustic Grand Piano"),
       "[x] synth: alsa  in JACK: server gone  out synth only  ch 2 \u00B7 Acoustic Grand Piano"},
  };
  for (const auto& c : cases) {
    Status = c.Status;
    EXPECT_EQ(Keys.StatusLine(), c.Line);
  }
}

// The line is drawn one cell per character: UTF-8 (the middle dot, a port name in another script)
// takes one cell, and a byte that is no character shows as '?' in its own.
// The terminal wakes when the notice last drawn goes by itself: the deadline is the drawn status's,
// so a notice not drawn yet sets none.
TEST_F(PianoTest, TheDeadlineIsThatOfTheNoticeLastDrawn) {
  EXPECT_EQ(Keys.Deadline(), std::nullopt);
  Status.Notices = {{"right: D", true}};
  Status.NoticeChangesAt = 5'000'000;
  EXPECT_EQ(Keys.Deadline(), std::nullopt) << "not drawn yet";
  ASSERT_TRUE(Keys.Changed());
  Draw();
  EXPECT_EQ(Keys.Deadline(), 5'000'000u);
  Status.Notices.clear();
  Status.NoticeChangesAt = std::nullopt;
  Draw();
  EXPECT_EQ(Keys.Deadline(), std::nullopt);
}

TEST_F(PianoTest, StatusLineCellsAreCharactersNotBytes) {
  Status = Line("JACK \xC3\xA9t\xC3\xA9:in", "\xFFx", "alsa", true, "ch 2 \u00B7 Flute");
  const std::u32string row = RowText(0);
  const std::u32string expected =
      U"[x] synth: alsa  in JACK \u00E9t\u00E9:in  out \uFFFDx  ch 2 \u00B7 Flute";
  EXPECT_EQ(row.substr(0, expected.size() + 1), expected + U" ");
}

// One cell a character that takes one column: anything else would shift the rest of the line.
TEST_F(PianoTest, StatusLineCellsHoldOnlyCharactersOfOneColumn) {
  Status = Line("\xE4\xB8\xAD:in", "e\xCC\x81\t\xE2\x82", "alsa");
  const std::u32string expected = U"[x] synth: alsa  in ?:in  out e??\uFFFD ";
  EXPECT_EQ(RowText(0).substr(0, expected.size()), expected);
}

TEST_F(PianoTest, ClickOnTheSwitchTogglesTheSynth) {
  const std::u32string on = RowText(0);
  EXPECT_EQ(on.substr(0, 15), U"[x] synth: jack");
  Click(Keys.SwitchWidth() + 2, 0);  // beside the switch
  EXPECT_TRUE(Status.SynthOn);
  Click(1, 0);
  EXPECT_FALSE(Status.SynthOn);
  EXPECT_TRUE(Keys.Changed());
  EXPECT_EQ(RowText(0).substr(0, 14), U"[ ] synth: off");
  Click(0, 0);
  EXPECT_TRUE(Status.SynthOn);
  EXPECT_TRUE(Sent.empty());
}

TEST_F(PianoTest, StatusChangeFromOutsideCallsForRedrawAndLongPartsGiveWay) {
  EXPECT_FALSE(Keys.Changed());
  Status.Audio = "loading";
  EXPECT_TRUE(Keys.Changed());
  Draw();
  EXPECT_FALSE(Keys.Changed());
  Status.MidiIn = std::string(100, 'x');
  const std::u32string row = RowText(0);
  EXPECT_EQ(row.size(), size_t(Width));
  EXPECT_EQ(row.find(U"xxx"), std::u32string::npos) << "a part too long for the line goes";
  EXPECT_NE(row.find(U"out Tonaril:midi_out"), std::u32string::npos);
  // What cannot give way and still does not fit is cut at a blank and marked.
  Status.Notices = {{"history off: " + std::string(30, 'y') + " " + std::string(60, 'z'), true}};
  const std::u32string cut = RowText(0);
  EXPECT_EQ(cut.substr(0, 12), U"[x] synth  h");
  EXPECT_NE(cut.find(U"yyy>"), std::u32string::npos);
}

TEST_F(PianoTest, TheStatusLineSaysWhatTheKeyboardDoesAndHowToAnswerWhenNothingElseCan) {
  EXPECT_EQ(Keys.MinimumRows(), 1);
  struct Case {
    bool InputConnected, PianoOn;
    int LowestC, Rows;
    bool Mouse;
    std::string Text;
  };
  const Case cases[] = {
      {false, false, 60, 1, true, "F12: play notes on the keyboard"},   // status line alone
      {false, false, 60, 4, false, "F12: play notes on the keyboard"},  // no mouse reports
      {false, false, 60, 4, true, "F12: keyboard piano"},               // the piano can be clicked
      {true, false, 60, 1, false, "F12: keyboard piano"},               // a MIDI keyboard answers
      {false, true, 60, 1, false, "keyboard piano C4-C5 (C O Q work), F12: PC keys"},
      {true, true, 36, 4, true, "keyboard piano C2-C3 (C O Q work), F12: PC keys"},
  };
  for (const auto& c : cases) {
    Status = {"ALSA 128:0", "129:0",   "pulseaudio", true,
              c.InputConnected ? 1 : 0, c.PianoOn, c.LowestC, {}, ""};
    Keys.Place(c.Rows, c.Mouse);
    EXPECT_EQ(Keys.KeysText(), c.Text) << c.Rows << " rows, mouse " << c.Mouse;
    EXPECT_TRUE(Keys.Changed());
    const std::u32string row = RowText(0);
    const std::u32string end(c.Text.begin(), c.Text.end());
    EXPECT_EQ(row.substr(row.size() - end.size()), end) << "at the right end";
    // The switch first; at 80 columns the wiring is shortened for the keyboard piano's text.
    EXPECT_EQ(row.substr(0, 9), U"[x] synth");
    if (!c.PianoOn) {
      EXPECT_EQ(row.substr(0, 21), U"[x] synth: pulseaudio");
    }
  }
}

TEST_F(PianoTest, WhenTheLineIsTooLongTheKeysTextGivesWayUnlessItIsNeeded) {
  Status = {"JACK Tonaril:midi_in +1 input", "Tonaril:midi_out", "jack", true, 1, false, 60, {},
            ""};
  const std::u32string wiring = RowText(0);
  EXPECT_NE(wiring.find(U"out Tonaril:midi_out"), std::u32string::npos) << "the wiring whole";
  EXPECT_EQ(wiring.find(U"F12"), std::u32string::npos);
  Status.KeyboardPianoOn = true;
  const std::u32string on = RowText(0);
  const std::u32string keys = U"keyboard piano C4-C5 (C O Q work), F12: PC keys";
  EXPECT_EQ(on.substr(on.size() - keys.size()), keys);
  // The wiring gave way before it, shortened and dropped whole, never cut inside a word.
  EXPECT_EQ(on.substr(0, 22), U"[x] synth: jack  in 1 ");
  EXPECT_EQ(on.find(U"out"), std::u32string::npos);
  EXPECT_EQ(on.find(U'>'), std::u32string::npos);
}

TEST(PianoIntoCard, ClickAndReleaseArriveAtTheCardsMidiIn) {
  tonaril::test::ScriptedPc pc;
  host::MidiHost midi(pc.Machine(), std::make_unique<host::LoopbackMidi>(), nullptr);
  midi.Start();
  host::Piano keys([&](const uint8_t* data, size_t count) { midi.FeedIn(data, count); },
                   [] { return host::PianoStatus{}; }, nullptr);
  std::vector<std::vector<host::PanelCell>> cells;
  keys.Draw(cells, Width);
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);

  keys.Mouse(PanelMouse::Press, 46, Bottom);  // E4
  keys.Mouse(PanelMouse::Release, 46, Bottom);
  Bytes received;
  while ((pc::In(0x331) & 0x80) == 0) received.push_back(pc::In(0x330));
  EXPECT_EQ(received, (Bytes{0x90, 64, 0x50, 0x80, 64, 0x40}));
}

}  // namespace
