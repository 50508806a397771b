// The sound libraries' messages are kept, not printed, while the screen is up, and told afterwards
// shortened and once each.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdio>
#include <string>

#include "host/sound/library_messages/quiet_libraries.h"
#include "host/sound/midi_systems/midi_module.h"
#include "host/sound/synth/synth_module.h"

namespace host {
namespace {

using Lines = std::vector<std::string>;

class QuietLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeLibraryMessages();  // whatever an earlier test left
  }
};

bool HasLineStarting(const Lines& lines, const std::string& start) {
  for (const auto& line : lines)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

TEST(LibraryMessageSummary, MergesShortensAndDropsTheTraces) {
  const std::string longText(400, 'x');
  const Lines lines = SummarizeLibraryMessages({
      {"JACK", "Cannot connect to server socket err = No such file or directory\n", 1},
      {"ALSA", "cannot find card '0'", 1},
      {"ALSA", "function snd_func_card_inum returned error: No such file or directory", 1},
      {"ALSA", "error evaluating strings", 1},
      {"JACK", "  Cannot connect to server\tsocket   err = No such file or directory", 2},
      {"JACK", "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock",
       1},
      {"FluidSynth", longText, 1},
      {"", "** CRITICAL **: ipatch_container_init_iter: assertion failed", 1},
      {"ALSA", " \n", 1},
  });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "JACK: Cannot connect to server socket err = No such file or directory (3 times)");
  EXPECT_EQ(lines[1], "ALSA: cannot find card '0'");
  EXPECT_EQ(lines[2], "FluidSynth: " + std::string(157, 'x') + "...");
  EXPECT_EQ(lines[3], "** CRITICAL **: ipatch_container_init_iter: assertion failed");
}

TEST_F(QuietLibraries, EachLibrarysMessagesAreKeptWithItsName) {
  // FluidSynth: a soundfont that is not there. Each module's messages go to the store from its
  // opening on.
  const host::SynthModule* module = host::OpenSynthModule();
  ASSERT_TRUE(module);
  EXPECT_FALSE(module->MakeEngine({})->LoadSoundFont("/nowhere/none.sf2"));
  // ALSA and JACK: their handlers come with the MIDI systems' module.
  ASSERT_TRUE(host::OpenMidiModule());
  // ALSA: a device that is not there.
  snd_pcm_t* pcm = nullptr;
  EXPECT_LT(snd_pcm_open(&pcm, "hw:97,0", SND_PCM_STREAM_PLAYBACK, 0), 0);
  // JACK: a server that is not there.
  setenv("JACK_DEFAULT_SERVER", ("tonaril-quiet-" + std::to_string(getpid())).c_str(), 1);
  jack_status_t status;
  EXPECT_EQ(jack_client_open("quiet test", JackNoStartServer, &status), nullptr);

  const Lines lines = TakeLibraryMessages();
  EXPECT_TRUE(HasLineStarting(lines, "FluidSynth: ")) << testing::PrintToString(lines);
  EXPECT_TRUE(HasLineStarting(lines, "ALSA: ")) << testing::PrintToString(lines);
  EXPECT_TRUE(HasLineStarting(lines, "JACK: ")) << testing::PrintToString(lines);
  EXPECT_EQ(TakeLibraryMessages(), Lines{}) << "taken once";
}

TEST_F(QuietLibraries, SameMessageCountsUpAndTheStoreIsBounded) {
  for (int i = 0; i < 5; ++i) KeepLibraryMessage("JACK", "Server is not running");
  for (int i = 0; i < 100; ++i) KeepLibraryMessage("ALSA", ("port " + std::to_string(i)).c_str());
  const Lines lines = TakeLibraryMessages();
  ASSERT_EQ(lines.size(), 65u);  // the first 64 distinct messages, and a count of the rest
  EXPECT_EQ(lines.front(), "JACK: Server is not running (5 times)");
  EXPECT_EQ(lines[63], "ALSA: port 62");
  EXPECT_EQ(lines.back(), "and 37 messages more");
  KeepLibraryMessage("ALSA", "again");
  EXPECT_EQ(TakeLibraryMessages(), Lines{"ALSA: again"}) << "room again once taken";
}

TEST_F(QuietLibraries, HeldMessagesAreDroppedOrJoinTheRest) {
  {
    HeldLibraryMessages held;
    KeepLibraryMessage("JACK", "no server, as expected");
    held.Drop();
  }
  {
    HeldLibraryMessages outer;
    KeepLibraryMessage("FluidSynth", "pulseaudio refused");
    {
      HeldLibraryMessages inner;
      KeepLibraryMessage("FluidSynth", "alsa refused");
    }
  }
  EXPECT_EQ(TakeLibraryMessages(),
            (Lines{"FluidSynth: pulseaudio refused", "FluidSynth: alsa refused"}));
}

}  // namespace
}  // namespace host
