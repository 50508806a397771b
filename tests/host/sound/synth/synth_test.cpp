// The built-in synthesizer renders what the card sends with the General MIDI soundfont it finds,
// here into a buffer with no audio output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/sound/synth/synth.h"
#include "support/scratch_directory.h"
#include "support/host/rendered_sound.h"

namespace {

using Message = pc::MidiMessage;
using tonaril::test::ScratchDirectory;
constexpr int SampleRate = 44100;
constexpr double Silence = 1e-5;  // the effects leave a floor far below anything audible
constexpr double Audible = 1e-3;

using Sound = tonaril::test::RenderedSound;

host::SynthSetup Offline(std::vector<std::string> soundFonts) {
  return {std::move(soundFonts), false, "", nullptr};
}

Sound Render(host::Synth& synth, int frames) {
  Sound sound{std::vector<float>(frames), std::vector<float>(frames)};
  synth.Render(sound.Left.data(), sound.Right.data(), frames);
  return sound;
}

// A fresh synthesizer playing one note on channel 2 (the card's default) after the set-up given.
Sound PlayNote(const std::vector<Message>& setUp, int frames = SampleRate / 4) {
  host::Synth synth(Offline({host::FindSoundFont()}));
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

TEST(SoundFont, UsersFileFirstThenDefaultGmFluidR3AndTimGM6mbEachOnce) {
  ScratchDirectory scratch;
  const auto first = scratch.Path() / "sf2", second = scratch.Path() / "soundfonts";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  const std::vector<std::string> dirs = {first.string(), second.string()};
  const auto in = [](const std::filesystem::path& dir, const char* name) {
    return (dir / name).string();
  };

  EXPECT_EQ(host::FindSoundFont(dirs), "");
  EXPECT_EQ(host::SoundFontCandidates("", dirs), std::vector<std::string>{});
  // The user's file is tried even when it is not there, so that the status line can name it.
  EXPECT_EQ(host::SoundFontCandidates("/nowhere/mine.sf2", dirs),
            std::vector<std::string>{"/nowhere/mine.sf2"});

  std::ofstream(first / "TimGM6mb.sf2") << "x";
  std::ofstream(second / "FluidR3_GM.sf2") << "x";
  EXPECT_EQ(host::SoundFontCandidates("", dirs),
            (std::vector<std::string>{in(second, "FluidR3_GM.sf2"), in(first, "TimGM6mb.sf2")}));
  // default-GM.sf2 is the alternatives system's link to one of them: first, and that one not again.
  std::filesystem::create_symlink(first / "TimGM6mb.sf2", first / "default-GM.sf2");
  EXPECT_EQ(host::SoundFontCandidates("", dirs),
            (std::vector<std::string>{in(first, "default-GM.sf2"), in(second, "FluidR3_GM.sf2")}));
  EXPECT_EQ(host::FindSoundFont(dirs), in(first, "default-GM.sf2"));
  EXPECT_EQ(host::SoundFontCandidates(in(second, "FluidR3_GM.sf2"), dirs),
            (std::vector<std::string>{in(second, "FluidR3_GM.sf2"), in(first, "default-GM.sf2")}));
  // A link left dangling by a removed package is no candidate.
  std::filesystem::remove(first / "TimGM6mb.sf2");
  EXPECT_EQ(host::SoundFontCandidates("", dirs),
            (std::vector<std::string>{in(second, "FluidR3_GM.sf2")}));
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
  const auto built = host::AudioDriversBuilt();
  for (const auto& name : order)
    EXPECT_NE(std::find(built.begin(), built.end(), name), built.end()) << name;
}

TEST_F(SynthTest, NoteSoundsAndEndsOnEitherNoteOff) {
  host::Synth synth(Offline({host::FindSoundFont()}));
  ASSERT_TRUE(synth.WaitUntilLoaded());
  EXPECT_LT(Render(synth, 1024).Rms(), Silence);  // nothing left of setting the gain

  for (const Message& off : {Message{0x91, 0x3C, 0x00}, Message{0x81, 0x3C, 0x40}}) {
    synth.Play({0x91, 0x3C, 0x50});
    const double sounding = Render(synth, SampleRate / 4).Rms();
    EXPECT_GT(sounding, Audible);
    synth.Play(off);
    Render(synth, 2 * SampleRate);  // the release dies away
    EXPECT_LT(Render(synth, 1024).Rms(), sounding / 100) << int(off[0]);
  }
}

// A question note is the program's piano (patch 0) at velocity 80 and channel volume 127. Every
// soundfont installed here is measured, as each gets a gain of its own.
TEST_F(SynthTest, QuestionNotePeaksNearMinus12DbfsAndTwoNotesDoNotClip) {
  for (const auto& soundFont : host::SoundFontCandidates()) {
    host::Synth synth(Offline({soundFont}));
    ASSERT_TRUE(synth.WaitUntilLoaded()) << soundFont;
    synth.Play({0xC1, 0});
    synth.Play({0xB1, 0x07, 0x7F});
    double loudest = -100;
    for (const int note : {36, 48, 60, 72, 83}) {
      synth.Play({0x91, uint8_t(note), 80});
      const Sound alone = Render(synth, SampleRate / 2);
      synth.Play({0x91, uint8_t(note), 0});
      Render(synth, 2 * SampleRate);
      loudest = std::max(loudest, alone.PeakDbfs());
      EXPECT_GT(alone.PeakDbfs(), host::QuestionPeakDbfs - 6) << soundFont << " note " << note;
      EXPECT_LT(alone.PeakDbfs(), host::QuestionPeakDbfs + 1) << soundFont << " note " << note;
    }
    EXPECT_NEAR(loudest, host::QuestionPeakDbfs, 1.0) << soundFont;

    // The comparison's two notes a semitone apart, the second struck while the first still sounds,
    // and the same note struck twice: the sum stays well below full scale.
    for (const auto& pair : {std::pair{60, 61}, std::pair{72, 72}, std::pair{83, 82}}) {
      synth.Play({0x91, uint8_t(pair.first), 80});
      const Sound head = Render(synth, SampleRate / 50);
      synth.Play({0x91, uint8_t(pair.second), 80});
      const Sound both = Render(synth, SampleRate / 2);
      EXPECT_LT(std::max(head.PeakDbfs(), both.PeakDbfs()), -3.0) << soundFont << " " << pair.first;
      synth.Play({0xB1, 0x7B, 0x00});
      Render(synth, 2 * SampleRate);
    }
    std::printf("%s: gain %.3f, loudest question note %.1f dBFS\n", soundFont.c_str(), synth.Gain(),
                loudest);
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

// Only the presets in use have their samples in memory: each program change brings its preset's in
// before the next note, and lets go of the ones no channel plays, through changes back and forth,
// on two channels at once, and after a reset.
TEST_F(SynthTest, EachProgramChangesNoteSoundsAsOnAFreshSynthesizer) {
  host::Synth synth(Offline({host::FindSoundFont()}));
  ASSERT_TRUE(synth.WaitUntilLoaded());
  const auto note = [&](std::vector<Message> setUp) {
    for (const auto& message : setUp) synth.Play(message);
    synth.Play({0x91, 0x3C, 0x50});
    const Sound sound = Render(synth, SampleRate / 4);
    synth.Play({0x91, 0x3C, 0x00});
    Render(synth, 3 * SampleRate);  // the release and the effects die away
    return sound;
  };
  struct Step {
    std::vector<Message> SetUp;
    std::vector<Message> Fresh;  // the same note's set-up on a fresh synthesizer
  };
  const Step steps[] = {
      {{{0xC1, 73}}, {{0xC1, 73}}},
      {{{0xC1, 40}, {0xC0, 73}}, {{0xC1, 40}}},
      {{{0xC1, 0}}, {}},
      {{{0xC1, 73}}, {{0xC1, 73}}},
      {{{0xC1, 24}, {0xC1, 40}}, {{0xC1, 40}}},
      {{{0xFF}}, {}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Sound heard = note(steps[i].SetUp);
    EXPECT_GT(heard.Rms(), Audible) << "step " << i;
    // The same instrument as on a fresh one (what the effects still hold makes a small difference).
    const double fresh = PlayNote(steps[i].Fresh).Rms();
    EXPECT_NEAR(heard.Rms(), fresh, fresh * 0.05) << "step " << i;
  }
}

// What this thread has read from files so far (reading this count itself adds its own hundred
// bytes or so). A program change to a preset whose samples are in memory reads nothing of the
// soundfont; one whose samples were let go of reads them again, and the soundfont's table of
// presets before them: far more than a kilobyte.
constexpr uint64_t SoundFontRead = 1024;
uint64_t BytesReadHere() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t bytes = 0;
  while (io >> key >> bytes)
    if (key == "rchar:") return bytes;
  ADD_FAILURE() << "no rchar in /proc/thread-self/io";
  return 0;
}

// Renders in the blocks an audio output asks for, so that the synthesizer sees the silence after
// the last voice as it comes.
void RenderFor(host::Synth& synth, int ms) {
  for (int frames = SampleRate * ms / 1000; frames > 0; frames -= 256) Render(synth, 256);
}

// Only the presets a channel plays, or a voice may still sound with, keep their samples in memory:
// the one a program change replaces goes once the synthesizer is silent. Each case ends with a
// program change back to a patch played before: whether it reads the soundfont tells whether that
// patch was let go of.
TEST_F(SynthTest, APresetIsLetGoOfOnceNoChannelPlaysItAndNoVoiceSoundsWithIt) {
  struct Step {
    std::vector<Message> Played;
    int ThenMs;  // rendered after it
  };
  struct Case {
    const char* What;
    std::vector<Step> Before;
    Message Back;
    bool ReadsAgain;
  };
  const Message flute{0xC1, 73}, violin{0xC1, 40}, on{0x91, 60, 80}, off{0x91, 60, 0};
  const Case cases[] = {
      {"the piano, which no channel played yet", {}, {0xC1, 0}, true},
      {"a flute changed from in silence",
       {{{flute, on}, 250}, {{off}, 3000}, {{violin}, 10}},
       flute,
       true},
      {"a flute changed from in silence, and a note on another channel sounding since",
       {{{flute, on}, 250}, {{off}, 3000}, {{violin, {0x93, 64, 80}}, 100}},
       flute,
       true},
      {"a flute that another channel plays",
       {{{flute, {0xC2, 73}}, 10}, {{violin}, 10}},
       flute,
       false},
      {"a flute changed from while its note sounds, and a change on another channel",
       {{{flute, on}, 250}, {{violin, {0xC2, 13}}, 100}},
       flute,
       false},
      {"that flute once its note has ended and all is silent",
       {{{flute, on}, 250}, {{violin}, 100}, {{off}, 5000}},
       flute,
       true},
      {"the piano after a reset", {{{on}, 250}, {{off}, 3000}, {{{0xFF}}, 10}}, {0xC1, 0}, true},
  };
  for (const Case& c : cases) {
    host::Synth synth(Offline({host::FindSoundFont()}));
    ASSERT_TRUE(synth.WaitUntilLoaded());
    for (const Step& step : c.Before) {
      for (const Message& message : step.Played) synth.Play(message);
      RenderFor(synth, step.ThenMs);
    }
    const uint64_t before = BytesReadHere();
    synth.Play(c.Back);
    EXPECT_EQ(BytesReadHere() - before > SoundFontRead, c.ReadsAgain) << c.What;
    // Whatever was let go of, the patch chosen sounds.
    synth.Play(on);
    EXPECT_GT(Render(synth, SampleRate / 4).Rms(), Audible) << c.What;
  }
}

// A program change that finds the synthesizer silent is made at once, but not past a message that
// still waits for the renderer: a note handed over just before it sounds with the patch before.
TEST_F(SynthTest, ANoteHandedOverJustBeforeAProgramChangeSoundsWithThePatchBeforeIt) {
  const auto play = [](const std::vector<Message>& messages) {
    host::Synth synth(Offline({host::FindSoundFont()}));
    EXPECT_TRUE(synth.WaitUntilLoaded());
    synth.Play({0xC1, 73});
    Render(synth, 256);
    for (const auto& message : messages) synth.Play(message);
    return Render(synth, SampleRate / 4);
  };
  const Sound flute = play({{0x91, 60, 80}});
  EXPECT_GT(flute.Rms(), Audible);
  EXPECT_EQ(play({{0x91, 60, 80}, {0xC1, 40}}), flute);
  EXPECT_NE(play({{0xC1, 40}, {0x91, 60, 80}}), flute);
}

// A channel that had no program change plays its first preset from its first note on: the piano,
// and on channel 10 the standard drum kit.
TEST_F(SynthTest, AChannelsFirstNoteWithoutAProgramChangeSoundsItsFirstPreset) {
  const auto firstNote = [](const std::vector<Message>& setUp, uint8_t status) {
    host::Synth synth(Offline({host::FindSoundFont()}));
    EXPECT_TRUE(synth.WaitUntilLoaded());
    for (const auto& message : setUp) synth.Play(message);
    synth.Play({status, 38, 0x50});
    return Render(synth, SampleRate / 4);
  };
  const Sound piano = firstNote({}, 0x91), drum = firstNote({}, 0x99);
  EXPECT_GT(piano.Rms(), Audible);
  EXPECT_GT(drum.Rms(), Audible);
  EXPECT_NE(piano, drum);
  EXPECT_EQ(piano, firstNote({{0xC1, 0}}, 0x91));
  EXPECT_EQ(drum, firstNote({{0xC9, 0}}, 0x99));
}

TEST_F(SynthTest, SetUpSentWhileLoadingIsKept) {
  Sound early;
  {
    host::Synth synth(Offline({host::FindSoundFont()}));
    synth.Play({0xC1, 73});  // most likely before the soundfont is in
    synth.Play({0xB1, 0x07, 0x20});
    ASSERT_TRUE(synth.WaitUntilLoaded());
    synth.Play({0x91, 0x3C, 0x50});
    early = Render(synth, SampleRate / 4);
  }
  EXPECT_EQ(early, PlayNote({{0xC1, 73}, {0xB1, 0x07, 0x20}}));
}

// Whether the thread tid of this process sleeps (in a wait of its own, not running).
bool ThreadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

// A note played while the soundfont still loads (a user quick through the start-up menus) waits
// for it and sounds, instead of being lost. The first soundfont is a FIFO, so the loading stays
// in its open until the test lets it go: once the note's Play is seen waiting.
TEST_F(SynthTest, ANotePlayedWhileTheSoundFontLoadsWaitsForItAndSounds) {
  ScratchDirectory scratch;
  const std::string fifo = (scratch.Path() / "slow.sf2").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  host::Synth synth(Offline({fifo, host::FindSoundFont()}));
  const pid_t player = static_cast<pid_t>(syscall(SYS_gettid));
  std::thread release([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ThreadSleeps(player) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    const int writer = open(fifo.c_str(), O_WRONLY);  // the loader's open returns; EOF follows
    if (writer >= 0) close(writer);
  });
  synth.Play({0x91, 0x3C, 0x50});
  release.join();
  ASSERT_TRUE(synth.WaitUntilLoaded());
  EXPECT_EQ(synth.SoundFont(), host::FindSoundFont());
  EXPECT_GT(Render(synth, SampleRate / 4).Rms(), Audible);
}

TEST_F(SynthTest, SoundFontThatDoesNotLoadIsNamedAndTheNextOneServes) {
  ScratchDirectory scratch;
  scratch.Write("broken.sf2", "RIFF, but not a soundfont");
  const std::string broken = (scratch.Path() / "broken.sf2").string();
  host::Synth synth(Offline({broken, host::FindSoundFont()}));
  ASSERT_TRUE(synth.WaitUntilLoaded());
  EXPECT_EQ(synth.Trouble(), host::SynthTrouble::SoundFontFailed);
  EXPECT_EQ(synth.FailedSoundFont(), broken);
  EXPECT_EQ(synth.SoundFont(), host::FindSoundFont());
  synth.Play({0x91, 0x3C, 0x50});
  EXPECT_GT(Render(synth, SampleRate / 4).Rms(), Audible);
}

// A carrier that stands in for Tonaril's JACK client: its frame clock is what the test sets.
struct FakeCarrier : host::SoundCarrier {
  uint32_t SampleRate() const override { return 48000; }
  uint32_t FrameNow() const override { return Now; }
  void Carry(host::CycleSound* sound) override { Carried = sound; }
  uint32_t Now = 0;
  host::CycleSound* Carried = nullptr;
};

constexpr uint32_t Period = 256;

// Renders cycles of Period frames from frame start up to (not including) frame end.
Sound RenderCycles(host::Synth& synth, uint32_t start, uint32_t end) {
  return tonaril::test::RenderCycles(synth, Period, start, end);
}

// The first frame that is not silence. Before a note the cycle writes exact zeros; the note's own
// attack then starts a few frames in (quieter on a fresh engine, at the same frame).
size_t Onset(const Sound& sound) {
  for (size_t i = 0; i < sound.Left.size(); ++i)
    if (sound.Left[i] != 0.0f || sound.Right[i] != 0.0f) return i;
  return sound.Left.size();
}

// The carrier ends before the synthesizer (the MIDI system goes first at the end), possibly while
// the soundfont still loads: the loader reads nothing of it. Under the sanitizers a read of the
// ended carrier is a report.
struct WatchedCarrier : FakeCarrier {
  uint32_t SampleRate() const override {
    if (std::this_thread::get_id() != Maker) ++ReadsElsewhere;
    return 48000;
  }
  std::thread::id Maker = std::this_thread::get_id();
  static inline std::atomic<int> ReadsElsewhere{0};
};

TEST_F(SynthTest, TheLoaderReadsNothingOfTheCarrierWhichMayEndFirst) {
  WatchedCarrier::ReadsElsewhere = 0;
  auto carrier = std::make_unique<WatchedCarrier>();
  host::Synth synth(host::SynthSetup{{host::FindSoundFont()}, false, "", nullptr, carrier.get()});
  carrier.reset();  // during the load
  EXPECT_TRUE(synth.WaitUntilLoaded());
  EXPECT_EQ(WatchedCarrier::ReadsElsewhere.load(), 0);
}

class SynthInCycle : public SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    Instrument = std::make_unique<host::Synth>(
        host::SynthSetup{{host::FindSoundFont()}, false, "", nullptr, &Carrier});
    ASSERT_EQ(Carrier.Carried, Instrument.get());
    Instrument->CarrierRuns(true);
    ASSERT_TRUE(Instrument->WaitUntilLoaded());
  }
  FakeCarrier Carrier;
  std::unique_ptr<host::Synth> Instrument;
};

TEST_F(SynthInCycle, PlaysInTheCarrierAtTheOffsetItWasHandedOverAt) {
  EXPECT_EQ(Instrument->State(), host::AudioState::Playing);
  EXPECT_EQ(Instrument->DriverName(), "jack");
  // A note handed over k frames into a cycle sounds k frames into the next one: its onset moves
  // frame by frame with k (the sample's own attack adds the same few frames to each).
  std::vector<size_t> lateBy;
  uint32_t cycle = 4096;
  for (const uint32_t k : {0u, 37u, 100u, 201u}) {
    Carrier.Now = cycle + k;
    Instrument->Play({0x91, 0x3C, 0x50});
    const Sound sound = RenderCycles(*Instrument, cycle + Period, cycle + 3 * Period);
    EXPECT_GT(sound.Rms(), Audible) << k;
    lateBy.push_back(Onset(sound) - k);
    Instrument->Play({0x91, 0x3C, 0x00});
    cycle += 3 * Period;
    Carrier.Now = cycle;
    cycle += static_cast<uint32_t>((host::Synth::TailSeconds + 3) * Carrier.SampleRate()) / Period *
             Period;
    RenderCycles(*Instrument, Carrier.Now + Period, cycle);  // until silence again
  }
  EXPECT_EQ(lateBy, std::vector<size_t>(4, lateBy[0]));
  EXPECT_LT(lateBy[0], 16u);
}

TEST_F(SynthInCycle, SilenceCostsNoRenderingAndANoteRendersAgain) {
  const uint32_t rate = Carrier.SampleRate();
  EXPECT_EQ(RenderCycles(*Instrument, 0, 10 * Period).Rms(), 0.0);
  EXPECT_EQ(Instrument->RenderedFrames(), 0u);  // nothing has sounded yet: nothing rendered

  Carrier.Now = 10 * Period;
  Instrument->Play({0x91, 0x3C, 0x50});
  RenderCycles(*Instrument, 11 * Period, 11 * Period + rate / 4);
  Carrier.Now = 11 * Period + rate / 4;
  Instrument->Play({0x91, 0x3C, 0x00});
  // The release and the effects' tail render, then the output is silent and costs nothing more.
  const uint32_t tailEnd =
      12 * Period + rate / 4 + static_cast<uint32_t>((host::Synth::TailSeconds + 3) * rate);
  RenderCycles(*Instrument, 12 * Period + rate / 4, tailEnd);
  const uint64_t rendered = Instrument->RenderedFrames();
  EXPECT_GT(rendered, uint64_t{rate} / 4);
  const Sound quiet = RenderCycles(*Instrument, tailEnd, tailEnd + 5 * rate);
  EXPECT_EQ(quiet.Rms(), 0.0);
  EXPECT_EQ(Instrument->RenderedFrames(), rendered);

  Carrier.Now = tailEnd + 5 * rate;
  Instrument->Play({0x91, 0x40, 0x50});
  EXPECT_GT(
      RenderCycles(*Instrument, tailEnd + 5 * rate + Period, tailEnd + 5 * rate + Period + rate / 4)
          .Rms(),
      Audible);
  EXPECT_GT(Instrument->RenderedFrames(), rendered);
}

TEST_F(SynthInCycle, WhileTheCarrierIsDownItsCyclesAreSilentAndItSaysWhereItPlays) {
  Instrument->CarrierRuns(false);  // no other audio output opens on a machine without a sound card
  Carrier.Now = 0;
  Instrument->Play({0x91, 0x3C, 0x50});
  EXPECT_EQ(RenderCycles(*Instrument, Period, 3 * Period).Rms(), 0.0);
  if (Instrument->State() == host::AudioState::Playing) {
    EXPECT_NE(Instrument->DriverName(), "jack");  // an audio driver of FluidSynth's took over
  } else {
    EXPECT_EQ(Instrument->State(), host::AudioState::Silent);
    EXPECT_EQ(Instrument->DriverName(), "");
  }
  Instrument->CarrierRuns(true);  // back: the carrier renders again, and what was handed over plays
  EXPECT_EQ(Instrument->State(), host::AudioState::Playing);
  EXPECT_EQ(Instrument->DriverName(), "jack");
  EXPECT_GT(RenderCycles(*Instrument, 3 * Period, 3 * Period + Carrier.SampleRate() / 4).Rms(),
            Audible);
}

TEST_F(SynthTest, SilentStatesSayWhy) {
  struct Case {
    const char* What;
    host::SynthSetup Setup;
    host::SynthTrouble Trouble;
  };
  const Case cases[] = {
      {"no soundfont", {{}, true, "", nullptr}, host::SynthTrouble::NoSoundFont},
      {"only a missing file",
       {{"/nowhere/mine.sf2"}, true, "", nullptr},
       host::SynthTrouble::SoundFontFailed},
      {"no audio driver opens",
       {{host::FindSoundFont()}, true, "no-such-driver", nullptr},
       host::SynthTrouble::NoAudio},
  };
  for (const auto& c : cases) {
    std::atomic<int> changes{0};
    host::SynthSetup setup = c.Setup;
    setup.Changed = [&changes] { ++changes; };
    host::Synth synth(setup);
    synth.WaitUntilLoaded();
    EXPECT_EQ(synth.State(), host::AudioState::Silent) << c.What;
    EXPECT_EQ(synth.Trouble(), c.Trouble) << c.What;
    EXPECT_EQ(synth.DriverName(), "") << c.What;
    EXPECT_EQ(changes.load(), 1) << c.What << ": the status line is told once loading ends";
    if (c.Trouble == host::SynthTrouble::NoAudio) continue;  // loaded, with nowhere to play
    synth.Play({0x91, 0x3C, 0x50});
    EXPECT_EQ(Render(synth, 1024).Rms(), 0.0) << c.What;
  }
}

}  // namespace
