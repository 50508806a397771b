// The built-in synthesizer's switch: off, it silences the synthesizer and passes nothing on; on
// again, it gives it the patches and volumes the card sent meanwhile, and only the card's.
#include <gtest/gtest.h>

#include <vector>

#include "host/sound/route/synth_switch.h"

namespace {

using Messages = std::vector<pc::MidiMessage>;

class SynthSwitchTest : public ::testing::Test {
 protected:
  Messages Synth;
  host::SynthSwitch Switch{[this](const pc::MidiMessage& message) { Synth.push_back(message); },
                           true};
};

TEST_F(SynthSwitchTest, OffSilencesTheSynthAndPassesNothingOnUntilOnAgain) {
  Switch.CardSent({0x91, 0x3C, 0x50});
  Switch.Play({0x9F, 0x40, 0x50});
  EXPECT_EQ(Synth, (Messages{{0x91, 0x3C, 0x50}, {0x9F, 0x40, 0x50}}));
  Synth.clear();

  Switch.SetOn(false);
  EXPECT_FALSE(Switch.On());
  ASSERT_EQ(Synth.size(), 16u);  // All Notes Off on every channel, to stop what still sounds
  for (uint8_t channel = 0; channel < 16; ++channel)
    EXPECT_EQ(Synth[channel], (pc::MidiMessage{uint8_t(0xB0 | channel), 0x7B, 0x00}));
  Synth.clear();
  Switch.CardSent({0x91, 0x3C, 0x50});
  Switch.Play({0x9F, 0x40, 0x50});
  Switch.SetOn(false);  // already off: nothing more
  EXPECT_TRUE(Synth.empty());

  Switch.SetOn(true);
  EXPECT_TRUE(Switch.On());
  Switch.CardSent({0x91, 0x3C, 0x00});
  Switch.Play({0x9F, 0x40, 0x00});
  EXPECT_EQ(Synth, (Messages{{0x91, 0x3C, 0x00}, {0x9F, 0x40, 0x00}}));
}

// What the program chose while the synthesizer was off (the options form) reaches it when it is
// switched on, so that it does not play the question on a patch the program no longer uses. The
// pianos' echo sets up its own channel again after a switch: none of it is replayed.
TEST_F(SynthSwitchTest, SwitchedOnItGetsThePatchesAndVolumesTheCardSentMeanwhile) {
  Switch.CardSent({0xC1, 0x05});
  Switch.CardSent({0xB1, 0x07, 0x64});
  Switch.SetOn(false);
  Synth.clear();
  for (const pc::MidiMessage& message :
       Messages{{0xC1, 0x49}, {0xB1, 0x07, 0x50}, {0xC3, 0x10}, {0xB1, 0x0A, 0x20}})
    Switch.CardSent(message);
  Switch.Play({0xCF, 0x20});
  Switch.Play({0xBF, 0x07, 0x30});
  EXPECT_TRUE(Synth.empty());

  Switch.SetOn(true);
  EXPECT_EQ(Synth, (Messages{{0xC1, 0x49}, {0xB1, 0x07, 0x50}, {0xC3, 0x10}}));
  Synth.clear();
  Switch.SetOn(true);  // on already: nothing again
  EXPECT_TRUE(Synth.empty());
}

// A synthesizer made only when first switched on gets what the card sent before.
TEST(SynthSwitch, StartedOffTheFirstSwitchOnGivesWhatTheCardSentBefore) {
  Messages synth;
  host::SynthSwitch off([&](const pc::MidiMessage& message) { synth.push_back(message); }, false);
  EXPECT_FALSE(off.On());
  off.CardSent({0xC1, 0x49});
  off.CardSent({0xB1, 0x07, 0x50});
  off.CardSent({0x91, 0x3C, 0x50});
  EXPECT_TRUE(synth.empty());
  off.SetOn(true);
  EXPECT_EQ(synth, (Messages{{0xC1, 0x49}, {0xB1, 0x07, 0x50}}));
}

TEST_F(SynthSwitchTest, LastProgramChangeIsKeptWithItsChannelOnOrOff) {
  EXPECT_EQ(Switch.LastProgram(), std::nullopt);
  Switch.CardSent({0xC1, 0x05});
  Switch.CardSent({0xB1, 0x07, 0x64});
  EXPECT_EQ(Switch.LastProgram(), (host::ProgramSent{2, 5}));
  Switch.SetOn(false);
  Switch.CardSent({0xCF, 0x49});
  Switch.CardSent({0x91, 0x3C, 0x50});
  EXPECT_EQ(Switch.LastProgram(), (host::ProgramSent{16, 73}));
  Switch.Play({0xCE, 0x10});  // the pianos' echo is not the program's
  EXPECT_EQ(Switch.LastProgram(), (host::ProgramSent{16, 73}));
}

}  // namespace
