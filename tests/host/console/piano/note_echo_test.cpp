// What the user plays, heard on the built-in synthesizer: the pianos' notes reach the synthesizer's
// input on a channel of their own with the program's patch and volume; hardware inputs only when
// asked for, and then no note twice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/console/piano/note_echo.h"
#include "host/console/piano/piano.h"
#include "host/sound/synth/synth.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host::PanelMouse;

// The on-screen piano at 80 columns: middle C's bottom row cell, and E4's.
constexpr int MiddleCColumn = 38, E4Column = 46, Bottom = 3;

class EchoTest : public ::testing::Test {
 protected:
  EchoTest() {
    std::vector<std::vector<host::PanelCell>> cells;
    Keys.Draw(cells, 80);
  }
  void Click(int column) {
    Keys.Mouse(PanelMouse::Press, column, Bottom);
    Keys.Mouse(PanelMouse::Release, column, Bottom);
  }
  void Played(const uint8_t* data, size_t count) {
    ToCard.emplace_back(data, data + count);
    Echo.PianoPlayed(data, count);
  }

  std::vector<Bytes> SynthInput;  // what the synthesizer was given
  std::vector<Bytes> ToCard;
  host::NoteEcho Echo{[this](const pc::MidiMessage& message) { SynthInput.push_back(message); }};
  host::Piano Keys{[this](const uint8_t* data, size_t count) { Played(data, count); },
                   [] { return host::PianoStatus{}; }, nullptr};
};

TEST_F(EchoTest, APianoClickReachesTheSynthesizerWithTheProgramsPatchAndVolume) {
  Echo.ProgramSent({0xC1, 73});  // the program's flute on channel 2
  Echo.ProgramSent({0xB1, 0x07, 100});
  Echo.ProgramSent({0x91, 62, 80});  // its question notes are not followed
  Click(MiddleCColumn);
  EXPECT_EQ(ToCard, (std::vector<Bytes>{{0x90, 60, 80}, {0x80, 60, 64}}));
  EXPECT_EQ(SynthInput,
            (std::vector<Bytes>{{0xCF, 73}, {0xBF, 0x07, 100}, {0x9F, 60, 80}, {0x8F, 60, 64}}));
  SynthInput.clear();
  Click(E4Column);  // the channel is set up already
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0x9F, 64, 80}, {0x8F, 64, 64}}));
  Echo.ProgramSent({0xC1, 0});
  SynthInput.clear();
  Click(E4Column);
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0xCF, 0}, {0x9F, 64, 80}, {0x8F, 64, 64}}));
}

TEST_F(EchoTest, BeforeTheProgramSendsAPatchTheEchoPlaysTheFirst) {
  Click(MiddleCColumn);
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0xCF, 0}, {0x9F, 60, 80}, {0x8F, 60, 64}}));
}

TEST_F(EchoTest, AProgramOnChannel16MovesTheEchoTo15AndANoteEndsWhereItBegan) {
  Echo.ProgramSent({0xCF, 10});
  EXPECT_EQ(Echo.EchoChannel(), host::NoteEcho::SpareChannel);
  Keys.Mouse(PanelMouse::Press, MiddleCColumn, Bottom);
  Echo.ProgramSent({0xC1, 10});  // the program goes back to channel 2 while the note sounds
  Keys.Mouse(PanelMouse::Release, MiddleCColumn, Bottom);
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0xCE, 10}, {0x9E, 60, 80}, {0x8E, 60, 64}}));
  EXPECT_EQ(Echo.EchoChannel(), host::NoteEcho::Channel);
}

TEST_F(EchoTest, OnlyNotesAreEchoedAndAStrayNoteOffNot) {
  const Bytes others[] = {{0xB0, 64, 127}, {0xE0, 0, 64}, {0x80, 61, 64}, {0x90, 61, 0}, {0x90}};
  for (const Bytes& message : others) Echo.PianoPlayed(message.data(), message.size());
  EXPECT_TRUE(SynthInput.empty());
}

TEST_F(EchoTest, ASynthesizerSwitchedOffGetsItsPatchAgain) {
  Click(MiddleCColumn);
  Echo.Forget();
  SynthInput.clear();
  Click(MiddleCColumn);
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0xCF, 0}, {0x9F, 60, 80}, {0x8F, 60, 64}}));
}

// Bytes played into the card's MIDI IN from outside (a hardware keyboard), as the machine hands
// them to the card on the program's thread.
TEST_F(EchoTest, HardwareInputsOnlyWhenAskedForAndThenNoNoteTwice) {
  tonaril::test::ScriptedPc pc;
  pc.Machine().Card.OnMidiIn = [this](uint8_t value) { Echo.CardReceived(value); };
  const auto cable = [&](Bytes bytes) {
    pc.Machine().FeedMidiIn(bytes.data(), bytes.size());
    pc::In(0x331);  // the machine moves MIDI IN into the card
  };
  EXPECT_FALSE(Echo.EchoAllInputs());
  cable({0x90, 67, 100, 0x80, 67, 0});
  EXPECT_TRUE(SynthInput.empty());

  Echo.SetEchoAllInputs(true);
  cable({0x93, 67, 100, 67, 0});  // any channel, running status
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0xCF, 0}, {0x9F, 67, 100}, {0x8F, 67, 0}}));
  SynthInput.clear();
  Click(MiddleCColumn);  // the piano's note is heard once it reaches the card
  EXPECT_TRUE(SynthInput.empty());
  for (const Bytes& message : ToCard) cable(message);
  EXPECT_EQ(SynthInput, (std::vector<Bytes>{{0x9F, 60, 80}, {0x8F, 60, 64}}));
  pc.Machine().Card.OnMidiIn = nullptr;
}

// The whole way from a click to sound, on the built-in synthesizer rendering into a buffer.
TEST(EchoOnTheSynthesizer, AClickSounds) {
  if (host::FindSoundFont().empty()) GTEST_FAIL() << "no General MIDI soundfont installed";
  host::Synth synth({{host::FindSoundFont()}, false, "", nullptr});
  ASSERT_TRUE(synth.WaitUntilLoaded());
  host::NoteEcho echo([&](const pc::MidiMessage& message) { synth.Play(message); });
  host::Piano keys([&](const uint8_t* data, size_t count) { echo.PianoPlayed(data, count); },
                   [] { return host::PianoStatus{}; }, nullptr);
  std::vector<std::vector<host::PanelCell>> cells;
  keys.Draw(cells, 80);
  const auto rms = [&] {
    std::vector<float> left(11025), right(11025);
    synth.Render(left.data(), right.data(), static_cast<int>(left.size()));
    double sum = 0;
    for (size_t i = 0; i < left.size(); ++i) sum += left[i] * left[i] + right[i] * right[i];
    return std::sqrt(sum / (2.0 * left.size()));
  };
  const double before = rms();
  keys.Mouse(PanelMouse::Press, MiddleCColumn, Bottom);
  const double held = rms();
  EXPECT_LT(before, 1e-5);
  EXPECT_GT(held, 1e-3);
}

}  // namespace
