// The built-in synthesizer renders what the card sends with the General MIDI soundfont it finds,
// here into a buffer with no audio output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "host/synth/synth.h"

namespace {

using Message = pc::MidiMessage;
constexpr int SampleRate = 44100;
constexpr double Silence = 1e-5;  // the effects leave a floor far below anything audible
constexpr double Audible = 1e-3;

struct Sound {
  std::vector<float> Left, Right;
  double Rms() const {
    double sum = 0;
    for (size_t i = 0; i < Left.size(); ++i) sum += Left[i] * Left[i] + Right[i] * Right[i];
    return Left.empty() ? 0 : std::sqrt(sum / (2.0 * Left.size()));
  }
  bool operator==(const Sound&) const = default;
};

Sound Render(host::Synth& synth, int frames) {
  Sound sound{std::vector<float>(frames), std::vector<float>(frames)};
  synth.Render(sound.Left.data(), sound.Right.data(), frames);
  return sound;
}

// A fresh synthesizer playing one note on channel 2 (the card's default) after the set-up given.
Sound PlayNote(const std::vector<Message>& setUp, int frames = SampleRate / 4) {
  host::Synth synth(host::FindSoundFont(), false);
  EXPECT_TRUE(synth.WaitUntilLoaded());
  for (const auto& message : setUp) synth.Play(message);
  synth.Play({0x91, 0x3C, 0x50});
  return Render(synth, frames);
}

class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::FindSoundFont().empty()) GTEST_FAIL() << "no General MIDI soundfont installed";
  }
};

TEST(SoundFont, FluidR3PreferredOverTimGM6mbInAnyDirectory) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("tonaril-sf2-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  const auto first = root / "sf2", second = root / "soundfonts";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  const std::vector<std::string> dirs = {first.string(), second.string()};

  EXPECT_EQ(host::FindSoundFont(dirs), "");
  std::ofstream(first / "TimGM6mb.sf2") << "x";
  EXPECT_EQ(host::FindSoundFont(dirs), (first / "TimGM6mb.sf2").string());
  std::ofstream(second / "FluidR3_GM.sf2") << "x";
  EXPECT_EQ(host::FindSoundFont(dirs), (second / "FluidR3_GM.sf2").string());
  std::filesystem::remove_all(root);
}

TEST(SoundFont, DebianDirectoriesAndDriverOrder) {
  EXPECT_EQ(host::SoundFontDirectories(),
            (std::vector<std::string>{"/usr/share/sounds/sf2", "/usr/share/soundfonts"}));
  // Whatever this build offers comes in the order pipewire, pulseaudio, alsa, jack.
  const std::vector<std::string> order = host::AudioDriverOrder();
  const std::vector<std::string> wanted = {"pipewire", "pulseaudio", "alsa", "jack"};
  size_t at = 0;
  for (const auto& name : order) {
    while (at < wanted.size() && wanted[at] != name) ++at;
    EXPECT_LT(at, wanted.size()) << name << " out of order or unexpected";
  }
  EXPECT_FALSE(order.empty());
}

TEST_F(SynthTest, NoteSoundsAndEndsOnEitherNoteOff) {
  host::Synth synth(host::FindSoundFont(), false);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  EXPECT_LT(Render(synth, 1024).Rms(), Silence);

  for (const Message& off : {Message{0x91, 0x3C, 0x00}, Message{0x81, 0x3C, 0x40}}) {
    synth.Play({0x91, 0x3C, 0x50});
    const double sounding = Render(synth, SampleRate / 4).Rms();
    EXPECT_GT(sounding, Audible);
    synth.Play(off);
    Render(synth, 2 * SampleRate);  // the release dies away
    EXPECT_LT(Render(synth, 1024).Rms(), sounding / 100) << int(off[0]);
  }
}

TEST_F(SynthTest, VolumeControllerScalesTheOutput) {
  const double full = PlayNote({{0xB1, 0x07, 0x7F}}).Rms();
  const double quiet = PlayNote({{0xB1, 0x07, 0x20}}).Rms();
  EXPECT_GT(full, Audible);
  EXPECT_LT(quiet, full / 2);
  EXPECT_LT(PlayNote({{0xB1, 0x07, 0x00}}).Rms(), Silence);
  // Another channel's volume leaves channel 2 alone.
  EXPECT_EQ(PlayNote({{0xB0, 0x07, 0x00}}), PlayNote({}));
}

TEST_F(SynthTest, ProgramChangeChangesTheInstrument) {
  const Sound piano = PlayNote({});
  EXPECT_EQ(PlayNote({}), piano);  // rendering is repeatable, so a difference means the patch
  const Sound flute = PlayNote({{0xC1, 73}});
  EXPECT_NE(flute, piano);
  EXPECT_GT(flute.Rms(), Audible);
  EXPECT_EQ(PlayNote({{0xC0, 73}}), piano);  // channel 1's patch is not channel 2's
}

TEST_F(SynthTest, SetUpSentWhileLoadingIsKept) {
  Sound early;
  {
    host::Synth synth(host::FindSoundFont(), false);
    synth.Play({0xC1, 73});  // most likely before the soundfont is in
    synth.Play({0xB1, 0x07, 0x20});
    ASSERT_TRUE(synth.WaitUntilLoaded());
    synth.Play({0x91, 0x3C, 0x50});
    early = Render(synth, SampleRate / 4);
  }
  EXPECT_EQ(early, PlayNote({{0xC1, 73}, {0xB1, 0x07, 0x20}}));
}

TEST(SynthWithoutSoundFont, StaysSilent) {
  host::Synth synth("", false);
  EXPECT_FALSE(synth.WaitUntilLoaded());
  EXPECT_EQ(synth.State(), host::AudioState::Silent);
  synth.Play({0x91, 0x3C, 0x50});
  EXPECT_EQ(Render(synth, 1024).Rms(), 0.0);
}

}  // namespace
